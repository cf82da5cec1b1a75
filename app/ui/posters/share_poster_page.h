#pragma once

#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <optional>

#include "poster_composition.h"
#include "poster_page_state.h"

namespace mirrow::app {

class PosterShareActions;
class PosterTextEditor;
class Navigation;
class PosterView;
class UserModel;

// What the referral poster prints: kind "share", the code, the QR code of the given link (else of the
// referral link built for the code, else of the configured "share_poster_link" under the alternative
// caption) and the message, which falls back to the translated "share_poster_msg" when it is empty. The
// referral link is `navigation`'s configured one.
PosterContent referralPoster(const Navigation *navigation, const QString &code, const std::optional<QString> &link,
                             const QString &message, const QString &senderName);

// The referral poster captured through `boundaryKey`.
class ReferralPoster {
public:
    static PosterView *make(CaptureKey *boundaryKey, const Navigation *navigation, const QString &code,
                            const std::optional<QString> &link, const QString &message, const QString &senderName,
                            QWidget *parent = nullptr);
};

// What the page of the route "sharePoster" is given.
struct SharePosterArgs {
    std::optional<QString> uid;
    std::optional<QString> referralLink;

    // From the route's parameters; a link not from the app's own navigation is taken only when it points at
    // the host of the configured "referral_link".
    static SharePosterArgs fromRoute(const QVariantMap &parameters, bool fromApp);
};

// The user's referral code and link as a poster, with its message and signature editor (kept on this
// device only) and the same actions as a gift card's poster.
class SharePosterPage : public QWidget {
    Q_OBJECT
public:
    explicit SharePosterPage(SharePosterArgs args, QWidget *parent = nullptr);
    ~SharePosterPage() override;

    QString code() const;
    QString link() const;
    static QString fileName() { return QStringLiteral("mirrow_poster.png"); }

    CaptureKey &boundaryKey() { return m_state.boundaryKey; }
    PosterPageState &state() { return m_state; }
    PosterView *poster() const { return m_poster; }
    PosterTextEditor *editor() const { return m_editor; }
    PosterShareActions *actions() const { return m_actions; }

    void saveImage();
    void shareImage();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void start();
    void persistSharePosterTexts();
    void resetSharePosterTexts();
    void rebuild();
    std::optional<QString> posterLink() const;

    SharePosterArgs m_args;
    PosterPageState m_state;
    QPointer<UserModel> m_users;
    bool m_started = false;
    QWidget *m_content = nullptr;
    PosterView *m_poster = nullptr;
    PosterTextEditor *m_editor = nullptr;
    PosterShareActions *m_actions = nullptr;
};

}  // namespace mirrow::app
