/*
 * Turns a code, a link and two texts into a poster and runs the page around it. The constructor
 * only sets up the frame; start(), run at the first show, reads the user store and the saved texts
 * and then builds the poster, the editor and the actions. The editor's change and reset callbacks
 * update the preferences and end in rebuild(), which hands the poster fresh content. Saving and
 * sharing both capture the poster through the boundary key kept in the page's state.
 */
#include "share_poster_page.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "api/account/points_actions.h"
#include "api/session/user.h"
#include "api/session/user_model.h"
#include "core/config/remote_config.h"
#include "core/i18n/locale_model.h"
#include "core/navigation/navigation.h"
#include "core/router/store_providers.h"
#include "poster_share_actions.h"
#include "poster_text_editor.h"
#include "poster_view.h"
#include "ui/shell/tree_navigation.h"

namespace mirrow::app {
namespace {

// One string with two uses: the translation key of the default message and the preference key of
// the user's own. Changing it would leave saved messages behind as well as look up another
// translation.
constexpr const char *kShareMessagePreference = "share_poster_msg";
constexpr int kSharePageInset = 20;
constexpr int kSharePosterGap = 20;
constexpr int kShareSectionGap = 12;

QString defaultSharePosterMessage() { return translate(QString::fromLatin1(kShareMessagePreference), QString()); }

}  // namespace

// The link has three states. An absent one is built from the code, a given one is used as it
// stands, and one that is given but empty yields no QR code and does not fall back to the
// configured link.
PosterContent referralPoster(const Navigation *navigation, const QString &code, const std::optional<QString> &link,
                             const QString &message, const QString &senderName)
{
    const QString qrLink = link ? *link : buildReferralLink(navigation, code);
    QString qrData = qrLink;
    // The configured link steps in only when there is neither a code nor a link. With the code
    // "A1" and no link to be built for it, the poster prints the code without a QR code.
    if (code.isEmpty() && qrLink.isEmpty() && !link)
        qrData = RemoteConfig::instance().text(QStringLiteral("share_poster_link"));
    PosterContent content;
    content.kind = QStringLiteral("share");
    content.message = message.isEmpty() ? translate(QString::fromLatin1(kShareMessagePreference)) : message;
    content.senderName = senderName;
    if (!code.isEmpty())
        content.code = code;
    if (!qrData.isEmpty())
        content.qrData = qrData;
    // Judged by qrLink rather than qrData, so that a QR code made from the configured link still
    // gets the alternative caption.
    content.useAltQrLabel = qrLink.isEmpty();
    return content;
}

PosterView *ReferralPoster::make(CaptureKey *boundaryKey, const Navigation *navigation, const QString &code,
                                 const std::optional<QString> &link, const QString &message, const QString &senderName,
                                 QWidget *parent)
{
    auto *poster = new PosterView(boundaryKey, referralPoster(navigation, code, link, message, senderName), parent);
    poster->setObjectName(QStringLiteral("referralPoster"));
    return poster;
}

SharePosterArgs SharePosterArgs::fromRoute(const QVariantMap &parameters, bool fromApp)
{
    SharePosterArgs args;
    args.uid = posterRouteText(parameters, "uid");
    // A refused link leaves referralLink unset, and link() then builds one from the code as if the
    // route had carried none.
    const std::optional<QString> link = posterRouteText(parameters, "referral_link");
    if (link && posterLinkAllowed(*link, QStringLiteral("referral_link"), fromApp))
        args.referralLink = link;
    return args;
}

SharePosterPage::SharePosterPage(SharePosterArgs args, QWidget *parent) : QWidget(parent), m_args(std::move(args))
{
    setObjectName(QStringLiteral("SharePosterPage"));
    initPosterPageState(m_state, this);
    // Placed in the frame while still empty; start() gives it its layout and children.
    m_content = new QWidget;
    buildPosterPageFrame(this, m_content,
                         translateFirst({QStringLiteral("share_poster_page_title"), QStringLiteral("share_action_title")}));
}

SharePosterPage::~SharePosterPage() = default;

void SharePosterPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events come again after each hide. The flag keeps start() to a single run, since a
    // second one would build another poster, editor and set of actions.
    if (!m_started) {
        m_started = true;
        start();
    }
}

// A uid from the route wins over that of the signed-in user, and an empty string means there is no
// code. Before start() has read the store, only the route's uid can answer.
QString SharePosterPage::code() const
{
    if (m_args.uid)
        return *m_args.uid;
    if (m_users && m_users->user())
        return m_users->user()->uid.value_or(QString());
    return {};
}

QString SharePosterPage::link() const
{
    if (m_args.referralLink)
        return *m_args.referralLink;
    return buildReferralLink(navigationOf(this), code());
}

// Keeps "no link" apart from "empty link" for referralPoster(). With no code and nothing derived,
// the route's own value goes through; when that is absent too, the poster may use the configured
// link. Returning the empty derived string here would suppress that fallback and leave the poster
// without a QR code.
std::optional<QString> SharePosterPage::posterLink() const
{
    const QString derived = link();
    if (code().isEmpty() && derived.isEmpty())
        return m_args.referralLink;
    return derived;
}

void SharePosterPage::start()
{
    // The store comes first because code(), and through it link() and posterLink(), read m_users.
    // The texts come next because the poster is made from them further down.
    m_users = readStore<UserModel>(this);
    m_state.setTexts(m_state.preference(QString::fromLatin1(kSenderNamePreference)).value_or(defaultPosterSenderName()),
                     m_state.preference(QString::fromLatin1(kShareMessagePreference)).value_or(defaultSharePosterMessage()));

    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(kSharePageInset, kSharePageInset, kSharePageInset, kSharePageInset);
    column->setSpacing(0);
    m_poster = ReferralPoster::make(&m_state.boundaryKey, navigationOf(this), code(), posterLink(),
                                    m_state.messageText(), m_state.senderText());
    column->addWidget(m_poster, 0, Qt::AlignHCenter);
    column->addSpacing(kSharePosterGap);

    const std::function<void()> onChanged = [this] { persistSharePosterTexts(); };
    const std::function<void()> onReset = [this] { resetSharePosterTexts(); };
    // No save button: these texts stay on this device.
    m_editor = new PosterTextEditor(m_state.senderController, m_state.messageController, onChanged, onReset, {}, true,
                                    QStringLiteral("share"));
    m_state.senderController->show();
    m_state.messageController->show();
    column->addWidget(m_editor);
    column->addSpacing(kShareSectionGap);

    // The actions receive the link and code as they are now, each as an absent value when empty;
    // rebuild() later renews the poster alone.
    const QString derived = link();
    const QString shownCode = code();
    m_actions = new PosterShareActions([this] { shareImage(); }, [this] { saveImage(); },
                                       derived.isEmpty() ? std::nullopt : std::optional(derived),
                                       translate(QStringLiteral("referral_link")),
                                       shownCode.isEmpty() ? std::nullopt : std::optional(shownCode),
                                       translate(QStringLiteral("referral_code")), QStringLiteral("share"),
                                       m_state.senderController, m_state.messageController);
    column->addWidget(m_actions);
    column->addStretch(1);
}

void SharePosterPage::persistSharePosterTexts()
{
    m_state.setPreference(QString::fromLatin1(kShareMessagePreference), m_state.messageText());
    m_state.setPreference(QString::fromLatin1(kSenderNamePreference), m_state.senderText());
    rebuild();
}

// The editor's texts are set before the preferences are removed: should setting them report a
// change, persistSharePosterTexts() would store the defaults, and the removal then clears them
// again. With nothing stored, the next start() takes the defaults in the language of that time.
void SharePosterPage::resetSharePosterTexts()
{
    m_editor->setTexts(defaultPosterSenderName(), defaultSharePosterMessage());
    m_state.removePreference(QString::fromLatin1(kShareMessagePreference));
    m_state.removePreference(QString::fromLatin1(kSenderNamePreference));
    rebuild();
}

void SharePosterPage::rebuild()
{
    // The poster does not exist until start() has built it.
    if (m_poster)
        m_poster->setContent(
            referralPoster(navigationOf(this), code(), posterLink(), m_state.messageText(), m_state.senderText()));
}

void SharePosterPage::saveImage()
{
    savePosterImage(this, m_state.boundaryKey, fileName(),
                    translate(QStringLiteral("poster_saved"), std::nullopt, {{QStringLiteral("file"), savedPlace(fileName())}}));
}

void SharePosterPage::shareImage() { sharePosterImage(this, m_state.boundaryKey, fileName()); }

}  // namespace mirrow::app
