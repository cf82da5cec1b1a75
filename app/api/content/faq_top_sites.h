#pragma once

#include <QJsonObject>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

class LocaleModel;
class RootView;

// The FAQ and top-site lists of the locale model's current language, fetched when due (`force` skips the
// service's last-modified check). A failed or unreadable fetch keeps the lists shown. Never raise. The first
// logos of the top sites are fetched ahead while `shownOn`, the screen they show on, is up.
QCoro::Task<> refreshFaq(LocaleModel &locale, bool force = false);
QCoro::Task<> refreshTopSites(LocaleModel &locale, RootView &shownOn, bool force = false);

// One delivered FAQ item with its category, title, bodies and links in the forms the page shows.
QJsonObject faqItemFrom(const QJsonObject &item);
// One delivered top site with its logo and link resolved; `categories` are where it is listed.
QJsonObject topSiteFrom(const QJsonObject &item, QStringList *categories);
// Category to items (delivery order): the FAQ of one language, the top sites of one language.
QVariantMap faqCategories(const QJsonArray &items);
QVariantMap topSiteCategories(const QJsonArray &items);

}  // namespace mirrow::app
