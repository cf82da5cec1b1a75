/*
 * Fetches the FAQ and top-site lists, sorts their items into categories and installs the result in
 * the locale model. Both refreshes go through refreshSection, which decides whether a fetch is
 * due, keeps the in-flight mark and passes the delivered array to the caller's install step. That
 * step builds the category map and sets it for the language the fetch began with. Listeners are
 * notified only after a successful install, and top-site logos are fetched ahead after that.
 */
#include "faq_top_sites.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include "api/api_client.h"
#include "core/config/remote_config.h"
#include "core/values/server_values.h"
#include "core/i18n/locale_model.h"
#include "core/service_locator.h"
#include "core/navigation/root_view.h"
#include "network_image_cache.h"
#include "web_contents.h"

namespace mirrow::app {
namespace {

const QString kFeatured = QStringLiteral("featured");

QJsonValue textOrNull(const std::optional<QString> &text) { return text ? QJsonValue(*text) : QJsonValue(); }

// The list read from the map is a copy, so it has to be inserted again after the append.
void appendTo(QVariantMap &categories, const QString &category, const QJsonObject &item)
{
    QVariantList list = categories.value(category).toList();
    list.append(item.toVariantMap());
    categories.insert(category, list);
}

// "field_links" arrives as comma-separated JSON objects without the brackets of their list.
QJsonValue faqLinks(const QJsonValue &delivered)
{
    // Adding the brackets makes the text one array, so {"uri":"a"},{"uri":"b"} becomes two
    // entries. Empty or non-text values give null, and text that still does not parse is returned
    // as delivered.
    if (!delivered.isString() || delivered.toString().isEmpty())
        return QJsonValue();
    const QJsonDocument decoded = QJsonDocument::fromJson(("[" + delivered.toString() + "]").toUtf8());
    if (!decoded.isArray())
        return delivered;
    QJsonArray links;
    for (const QJsonValue &entry : decoded.array()) {
        if (!entry.isObject()) {
            links.append(entry);
            continue;
        }
        QJsonObject link = entry.toObject();
        link.insert(QStringLiteral("uri"), textOrNull(resolveContentLinks(link.value(QLatin1String("uri")))));
        link.insert(QStringLiteral("title"), plainTextOf(link.value(QLatin1String("title"))));
        links.append(link);
    }
    return links;
}

std::shared_ptr<ApiClient> faqApi()
{
    auto &locator = ServiceLocator::instance();
    return locator.isReady<ApiClient>() ? locator.get<ApiClient>() : nullptr;
}

// Fetches one content section when due and hands its items to `install`.
template <typename Install>
QCoro::Task<> refreshSection(LocaleModel &locale, QString section, QString contentType, bool force, Install install)
{
    std::shared_ptr<ApiClient> api = faqApi();
    if (!api)
        co_return;
    const QString language = locale.language();
    NeedsRefreshOptions ask;
    ask.language = language;
    // Forcing only leaves the service's mark out of the question; needsRefresh can still answer
    // no.
    ask.useServerMark = !force;
    if (!api->needsRefresh(section, ask))
        co_return;
    // The model can be destroyed while the fetch is suspended, so from here on it is reached only
    // through this pointer, which is checked after the fetch.
    QPointer<LocaleModel> self(&locale);
    api->marks().setInFlight(section, true);
    std::exception_ptr failure;
    try {
        const QJsonArray items = co_await fetchWebContents(*api, language, contentType);
        MarkFetchedOptions fetched;
        fetched.language = language;
        api->markFetched(section, fetched);
        if (self)
            install(*self, language, items);
    } catch (...) {
        // Kept rather than handled here, so that the mark is cleared and the model checked first;
        // an exception from the install step takes the same path.
        failure = std::current_exception();
    }
    // Cleared before the early return, so it does not stay set when the model is gone.
    api->marks().setInFlight(section, false);
    if (!self)
        co_return;
    if (failure) {
        self->handleLocaleModelError(failure);
        co_return;
    }
    self->notifyListeners();
}

// The first logos of each category, so the top-sites page opens with its pictures.
void precacheLogos(RootView &shownOn, const QVariantMap &categories)
{
    // A setting that is missing, not a number or not positive turns this off. The count applies
    // per category: 3 means the first three items of each, and an item without a logo still uses
    // up its place.
    bool ok = false;
    const int count = RemoteConfig::instance().value(QStringLiteral("top_sites_precache_images")).value_or(QString()).toInt(&ok);
    if (!ok || count <= 0 || !shownOn.isUp())
        return;
    for (const QVariant &list : categories) {
        const QVariantList items = list.toList();
        for (int i = 0; i < std::min<int>(count, items.size()); ++i) {
            const QString logo = items.at(i).toMap().value(QStringLiteral("field_logo")).toString();
            if (!logo.isEmpty())
                NetworkImageCache::instance().precache(logo);
        }
    }
}

}  // namespace

QJsonObject faqItemFrom(const QJsonObject &delivered)
{
    QJsonObject item = delivered;
    item.insert(QStringLiteral("field_category"), plainTextOf(delivered.value(QLatin1String("field_category"))));
    item.insert(QStringLiteral("title"), plainTextOf(delivered.value(QLatin1String("title"))));
    item.insert(QStringLiteral("body"), textOrNull(resolveContentLinks(delivered.value(QLatin1String("body")), true)));
    item.insert(QStringLiteral("field_app_content"),
                textOrNull(resolveContentLinks(delivered.value(QLatin1String("field_app_content")), true)));
    item.insert(QStringLiteral("field_links"), faqLinks(delivered.value(QLatin1String("field_links"))));
    return item;
}

// Of several links separated by bars only the first is kept: "x|y" resolves "x". A promoted item
// is listed under featured first, then under each non-empty trimmed part of its category, so
// "News| Games|" gives News and Games. The list passed in is cleared first and may be null.
QJsonObject topSiteFrom(const QJsonObject &delivered, QStringList *categories)
{
    QJsonObject item = delivered;
    item.insert(QStringLiteral("field_logo"),
                textOrNull(resolveContentLinks(delivered.value(QLatin1String("field_logo")), false, false)));
    const QJsonValue links = delivered.value(QLatin1String("field_links"));
    item.insert(QStringLiteral("field_links"),
                links.isString() ? textOrNull(resolveContentLinks(links.toString().section(QLatin1Char('|'), 0, 0)))
                                 : QJsonValue());
    item.insert(QStringLiteral("title"), plainTextOf(delivered.value(QLatin1String("title"))));
    item.insert(QStringLiteral("body"), textOrNull(resolveContentLinks(delivered.value(QLatin1String("body")), true)));
    if (categories) {
        categories->clear();
        if (parseFlag(delivered.value(QLatin1String("promote")).toVariant()))
            categories->append(kFeatured);
        for (const QString &part : plainTextOf(delivered.value(QLatin1String("field_category"))).split(QLatin1Char('|'))) {
            const QString category = part.trimmed();
            if (!category.isEmpty())
                categories->append(category);
        }
    }
    return item;
}

// The category text is used whole as the key, not split at bars, so an item is listed once.
QVariantMap faqCategories(const QJsonArray &items)
{
    QVariantMap categories;
    for (const QJsonValue &delivered : items) {
        if (!passesAppFilter(delivered.toObject()))
            continue;
        const QJsonObject item = faqItemFrom(delivered.toObject());
        appendTo(categories, item.value(QLatin1String("field_category")).toString(), item);
    }
    return categories;
}

// An item is listed in each of its categories. Only featured drops repeats: a site delivered twice
// as promoted, once under News and once under Games, appears once in featured and in both of the
// others.
QVariantMap topSiteCategories(const QJsonArray &items)
{
    QVariantMap categories;
    QSet<QString> featuredKeys;
    for (const QJsonValue &delivered : items) {
        const QJsonObject source = delivered.toObject();
        if (!passesAppFilter(source) || excludedForChannel(source))
            continue;
        QStringList itemCategories;
        const QJsonObject item = topSiteFrom(source, &itemCategories);
        // An item without a link holds a null there, which reads as empty text, so its title alone
        // is the key.
        const QString duplicateKey = item.value(QLatin1String("title")).toString() +
                                     item.value(QLatin1String("field_links")).toString();
        for (const QString &category : itemCategories) {
            if (category == kFeatured) {
                if (featuredKeys.contains(duplicateKey))
                    continue;
                featuredKeys.insert(duplicateKey);
            }
            appendTo(categories, category, item);
        }
    }
    return categories;
}

QCoro::Task<> refreshFaq(LocaleModel &locale, bool force)
{
    co_await refreshSection(locale, QStringLiteral("faq"), QStringLiteral("faq"), force,
                            [](LocaleModel &model, const QString &language, const QJsonArray &items) {
                                model.setFaqs(language, faqCategories(items));
                            });
}

QCoro::Task<> refreshTopSites(LocaleModel &locale, RootView &shownOn, bool force)
{
    // Stays empty when no client is ready, nothing is due or the fetch fails, and then no logos
    // are requested. The lambda may refer to it because this coroutine's frame lives until
    // refreshSection has finished.
    std::optional<QVariantMap> installed;
    co_await refreshSection(locale, QStringLiteral("top_sites"), QStringLiteral("top-sites"), force,
                            [&installed](LocaleModel &model, const QString &language, const QJsonArray &items) {
                                installed = topSiteCategories(items);
                                model.setTopSites(language, *installed);
                            });
    if (installed)
        precacheLogos(shownOn, *installed);
}

}  // namespace mirrow::app
