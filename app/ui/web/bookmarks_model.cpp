/*
 * Holds the bookmark list in memory and writes it back whole after each change. ensureLoaded fills
 * it from the stored list or the configured defaults and has to come before add, which would
 * otherwise save a list of just the new entry over the stored one. Missing logos are fetched by
 * detached tasks that find their entry again by index and link. Storage, configuration, network
 * and navigation are reached through the functions of BookmarkStore, which standard() binds to the
 * real services.
 */
#include "bookmarks_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include "api/account/account_actions.h"
#include "api/api_client.h"
#include "async/timeout.h"
#include "core/analytics/analytics_service.h"
#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "core/prefs/preferences_store.h"
#include "core/service_locator.h"
#include "typed_address.h"
#include "ui/navigator_root_view.h"

namespace mirrow::app {
namespace {

const QString kBookmarksKey = QStringLiteral("bookmarks");

// Gives text only for a JSON string; a number or a missing key reads as empty.
QString textOf(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

QJsonObject bookmarkOf(const QJsonObject &object)
{
    return QJsonObject{{"title", textOf(object, "title")}, {"link", textOf(object, "link")}, {"logo", textOf(object, "logo")}};
}

// Reduces each entry to the three known text fields, so anything else in the configuration never
// reaches storage. A text that is not a JSON array gives an empty list.
QList<QJsonObject> decodeDefaults(const std::optional<QString> &defaults)
{
    QList<QJsonObject> list;
    if (!defaults || defaults->isEmpty())
        return list;
    const QJsonDocument document = QJsonDocument::fromJson(defaults->toUtf8());
    if (!document.isArray())
        return list;
    for (const QJsonValue &entry : document.array())
        if (entry.isObject())
            list.append(bookmarkOf(entry.toObject()));
    return list;
}

// Each stored string is one JSON object, the form persist writes. Unlike the defaults, objects are
// kept whole, and a string that does not parse is dropped, moving later entries up.
QList<QJsonObject> decodeStored(const QStringList &stored)
{
    QList<QJsonObject> list;
    for (const QString &text : stored) {
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
        if (document.isObject())
            list.append(document.object());
    }
    return list;
}

// Null until the store is ready; the read and save functions below both check for it.
std::shared_ptr<PreferencesStore> locatorPreferences()
{
    auto &locator = ServiceLocator::instance();
    return locator.isReady<PreferencesStore>() ? locator.get<PreferencesStore>() : nullptr;
}

// Answers with an empty text when the client is not ready or the lookup fails, so a caller sees no
// exception from the lookup. The shared pointer in the task keeps the client alive during the
// wait.
QCoro::Task<QString> serviceLogo(QString link)
{
    auto &locator = ServiceLocator::instance();
    std::shared_ptr<ApiClient> api = locator.isReady<ApiClient>() ? locator.get<ApiClient>() : nullptr;
    if (!api)
        co_return QString();
    try {
        co_return co_await fetchWebLogo(*api, link);
    } catch (...) {
        // An expired session the service reports starts its handling; any other failure leaves no logo.
        LocaleModel::instance().handleLocaleModelError(std::current_exception(), [](std::exception_ptr) {});
    }
    co_return QString();
}

}  // namespace

BookmarkStore BookmarkStore::standard()
{
    BookmarkStore store;
    store.read = []() -> std::optional<QStringList> {
        const auto preferences = locatorPreferences();
        return preferences ? preferences->prefsGetStringList(kBookmarksKey) : std::nullopt;
    };
    // The write is detached, so save returns before it is finished. The store and the list are
    // passed as parameters because these live in the task itself, while captures would go with the
    // lambda.
    store.save = [](const QStringList &list) {
        if (const auto preferences = locatorPreferences())
            detach([](std::shared_ptr<PreferencesStore> p, QStringList l) -> QCoro::Task<> { co_await p->saveBookmarks(l); }(
                preferences, list));
    };
    store.defaults = [] { return RemoteConfig::instance().value(QStringLiteral("bookmark_default")); };
    store.fetchLogo = [](QString link) { return serviceLogo(std::move(link)); };
    store.logEvent = [](const QString &name, const QVariantMap &params) { detach(logAnalyticsEvent(name, params)); };
    store.openAddress = [](const QString &link) { detach(openTypedAddress(appRootView().navigation(), link)); };
    return store;
}

BookmarksModel::BookmarksModel(BookmarkStore store, QObject *parent) : QObject(parent), m_store(std::move(store)) {}

void BookmarksModel::ensureLoaded()
{
    if (m_loaded)
        return;
    // Set before anything is read, so a second section asking does not load again.
    m_loaded = true;
    // Only a list that was never written falls back to the defaults. A stored empty list stands,
    // so a user who removed every bookmark does not get the defaults back.
    const std::optional<QStringList> stored = m_store.read ? m_store.read() : std::nullopt;
    m_bookmarks = stored ? decodeStored(*stored) : decodeDefaults(m_store.defaults ? m_store.defaults() : std::nullopt);
    // An entry whose site gave no logo is stored with an empty one, so it is asked for again at
    // the next load.
    for (int i = 0; i < m_bookmarks.size(); ++i)
        if (textOf(m_bookmarks.at(i), "logo").isEmpty())
            fetchLogo(i, textOf(m_bookmarks.at(i), "link"));
    emit changed();
}

// An empty title is replaced by the link, so the entry has something to show. It is saved at once
// with an empty logo, and the fetch saves again when its answer arrives.
void BookmarksModel::add(const QString &title, const QString &link)
{
    const int index = int(m_bookmarks.size());
    m_bookmarks.append(QJsonObject{{"title", title.isEmpty() ? link : title}, {"link", link}, {"logo", QString()}});
    emit changed();
    persist();
    fetchLogo(index, link);
}

void BookmarksModel::remove(int index)
{
    if (index < 0 || index >= m_bookmarks.size())
        return;
    m_bookmarks.removeAt(index);
    m_loading.remove(index);
    emit changed();
    persist();
}

void BookmarksModel::open(int index)
{
    if (index < 0 || index >= m_bookmarks.size())
        return;
    // A copy, so the event logs this entry even if opening the address changes the list.
    // openAddress and logEvent are called without a check, so the store must set both.
    const QJsonObject bookmark = m_bookmarks.at(index);
    m_store.openAddress(textOf(bookmark, "link"));
    m_store.logEvent(QStringLiteral("bookmark_tap"), {{"title", textOf(bookmark, "title")}, {"link", textOf(bookmark, "link")}});
}

// Runs detached and may end after entries have moved. If entry 0 is removed while the logo of
// entry 2 is on its way, position 2 holds another link or nothing, and the logo is dropped.
void BookmarksModel::fetchLogo(int index, QString link)
{
    if (!m_store.fetchLogo)
        return;
    m_loading.insert(index);
    // The guarded pointer notices a model destroyed during the wait. The time limit is read before
    // suspending, and the model is not touched again until the pointer has been checked.
    detach([](QPointer<BookmarksModel> self, int at, QString wanted) -> QCoro::Task<> {
        const std::chrono::milliseconds limit = self->m_store.logoLimit;
        QString logo;
        bool timedOut = false;
        try {
            logo = co_await withTimeout(self->m_store.fetchLogo(wanted), limit);
        } catch (const TimeoutError &) {
            timedOut = true;
        }
        if (!self)
            co_return;
        self->m_loading.remove(at);
        // Nothing in the list changed, so the views are told that the spinner is gone but nothing
        // is saved.
        if (timedOut) {
            emit self->changed();
            co_return;
        }
        // Indices move when an earlier entry goes: the answer lands only on the entry it was asked for.
        if (at < self->m_bookmarks.size() && textOf(self->m_bookmarks.at(at), "link") == wanted)
            self->m_bookmarks[at].insert(QStringLiteral("logo"), logo);
        emit self->changed();
        self->persist();
    }(this, index, std::move(link)));
}

void BookmarksModel::persist()
{
    QStringList list;
    for (const QJsonObject &bookmark : m_bookmarks)
        list.append(QString::fromUtf8(QJsonDocument(bookmark).toJson(QJsonDocument::Compact)));
    if (m_store.save)
        m_store.save(list);
}

}  // namespace mirrow::app
