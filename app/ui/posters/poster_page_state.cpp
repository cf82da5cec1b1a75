/*
 * Keeps the texts of a poster page in two hidden edit fields, reads and writes its preferences,
 * screens links that reach it by route, and sets its content into a scrolling frame.
 * initPosterPageState has to run first: until it has made the fields and looked up the store,
 * reads give empty text or none and writes do nothing. Preference writes run detached, so a caller
 * cannot tell when they are done.
 */
#include "poster_page_state.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/prefs/preferences_store.h"
#include "core/service_locator.h"
#include "ui/shell/widgets/page_frame.h"

namespace mirrow::app {

QString PosterPageState::senderText() const { return senderController ? senderController->text() : QString(); }

QString PosterPageState::messageText() const { return messageController ? messageController->toPlainText() : QString(); }

void PosterPageState::setTexts(const QString &sender, const QString &message)
{
    // setText moves the cursor to the end and drops the undo history, so a field that already
    // holds the text is left alone. Blocked signals mean no textChanged: whoever mirrors the texts
    // has to refresh itself.
    if (senderController && senderController->text() != sender) {
        const QSignalBlocker quiet(senderController);
        senderController->setText(sender);
    }
    if (messageController && messageController->toPlainText() != message) {
        const QSignalBlocker quiet(messageController);
        messageController->setPlainText(message);
    }
}

std::optional<QString> PosterPageState::preference(const QString &key) const
{
    return preferences ? preferences->prefsGetString(key) : std::nullopt;
}

void PosterPageState::setPreference(const QString &key, const QString &value) const
{
    // Store, key and value are parameters, not captures: a coroutine keeps its parameters in its
    // own frame, while captures would go with the temporary lambda when this statement ends.
    if (preferences)
        detach([](std::shared_ptr<PreferencesStore> store, QString k, QString v) -> QCoro::Task<> {
            co_await store->prefsSetString(k, v);
        }(preferences, key, value));
}

void PosterPageState::removePreference(const QString &key) const
{
    if (preferences)
        detach([](std::shared_ptr<PreferencesStore> store, QString k) -> QCoro::Task<> { co_await store->removePreference(k); }(
            preferences, key));
}

void initPosterPageState(PosterPageState &state, QWidget *page)
{
    ServiceLocator &locator = ServiceLocator::instance();
    state.preferences = locator.isReady<PreferencesStore>() ? locator.get<PreferencesStore>() : nullptr;
    state.senderController = new QLineEdit(page);
    state.senderController->setObjectName(QStringLiteral("posterSenderField"));
    state.senderController->hide();
    state.messageController = new QPlainTextEdit(page);
    state.messageController->setObjectName(QStringLiteral("posterMessageField"));
    state.messageController->hide();
}

QString defaultPosterSenderName() { return translate(QStringLiteral("poster_sender_name"), QString()); }

std::optional<QString> posterRouteText(const QVariantMap &parameters, const char *key)
{
    const QVariant value = parameters.value(QString::fromLatin1(key));
    // An absent key gives an invalid variant, hence none; an empty, non-null text still counts as
    // given.
    return value.isValid() && !value.isNull() ? std::optional(value.toString()) : std::nullopt;
}

bool posterLinkAllowed(const QString &link, const QString &templateKey, bool fromApp)
{
    if (fromApp)
        return true;
    const QUrl url(link, QUrl::StrictMode);
    // A template that yields no host matches nothing, as the link's own host must not be empty.
    // Hosts are compared whole and without case, so a subdomain of the configured host is refused.
    const QUrl configured(RemoteConfig::instance().text(templateKey).trimmed(), QUrl::StrictMode);
    const QString host = url.host().toLower();
    return url.isValid() && !host.isEmpty() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) &&
           host == configured.host().toLower();
}

void buildPosterPageFrame(QWidget *page, QWidget *content, const QString &title)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("posterPageScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rule finds the content by the object name set below, so the two have to change together.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget#posterPageContent { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    content->setObjectName(QStringLiteral("posterPageContent"));
    scroll->setWidget(content);
    PageFrameConfig config;
    config.body = scroll;
    config.titleText = title;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PageFrame(std::move(config), page));
}

}  // namespace mirrow::app
