#pragma once

#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <optional>

#include "api/session/per_user_records.h"
#include "poster_page_state.h"

class QVBoxLayout;

namespace mirrow::app {

class GiftCardDetails;
class PosterShareActions;
class PosterTextEditor;
class PosterView;
class UserModel;

// The file a gift card's poster is saved as: "mirrow_gift_" + the code + ".png". The code comes from a
// route, so only letters, digits, "_" and "-" of it are kept, at most 64 of them ("poster" when none is
// left): the name can never leave the folder or hide an extension.
QString giftPosterFileName(const QString &code);

// What the page of the route "giftCode" is given.
struct GiftCardPosterArgs {
    std::optional<StoreCredit> card;
    QString cardNo;
    std::optional<QString> giftLink;

    // From the route's parameters. `fromApp`: they came from the app's own navigation; otherwise no card
    // is taken (it could only be one made up from a link) and a link only when it points at the host of
    // the configured "store_credit_link".
    static GiftCardPosterArgs fromRoute(const QVariantMap &parameters, bool fromApp);
};

// One gift card as a shareable poster: the poster with the card's code, link and QR code; while the card
// is unused, the editor of the message and signature printed on it and the actions card (save, share,
// e-mail, copy); the card's dates, or who used it, in a details card.
class GiftCardPosterPage : public QWidget {
    Q_OBJECT
public:
    explicit GiftCardPosterPage(GiftCardPosterArgs args, QWidget *parent = nullptr);
    ~GiftCardPosterPage() override;

    const std::optional<StoreCredit> &card() const { return m_card; }
    // The derived values, as at the last build.
    QString code() const;
    QString link() const;
    QString fileName() const { return giftPosterFileName(code()); }
    bool editable() const;
    bool used() const;
    bool isPosterTextChanged() const;

    CaptureKey &boundaryKey() { return m_state.boundaryKey; }
    PosterPageState &state() { return m_state; }
    PosterView *poster() const { return m_poster; }
    PosterTextEditor *editor() const { return m_editor; }
    PosterShareActions *actions() const { return m_actions; }
    GiftCardDetails *details() const { return m_details; }

    // The actions card's buttons.
    void saveImage();
    void shareImage();
    void saveGiftPosterTexts();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void start();
    void findGiftCard();
    std::optional<StoreCredit> cardOfNumber(const QString &number) const;
    void adopt(const StoreCredit &card);
    void setTextsFromCard();
    QString defaultGiftPosterMessage() const;
    void applyTexts(const QString &sender, const QString &message);
    void persistGiftPosterTexts();
    void resetGiftPosterTexts();
    void rebuild();
    void rebuildSections();
    QString uid() const;

    GiftCardPosterArgs m_args;
    PosterPageState m_state;
    std::optional<StoreCredit> m_card;
    QPointer<UserModel> m_users;
    bool m_started = false;
    QVBoxLayout *m_column = nullptr;
    PosterView *m_poster = nullptr;
    PosterTextEditor *m_editor = nullptr;
    PosterShareActions *m_actions = nullptr;
    GiftCardDetails *m_details = nullptr;
    QWidget *m_sections = nullptr;
    QWidget *m_sectionsHost = nullptr;
};

}  // namespace mirrow::app
