/*
 * Makes the starting map of split rules and turns the stored JSON text back into a map of the same
 * shape, routing mode key to array.
 */
#include "stored_split_rules.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "core/values/text_forms.h"

namespace mirrow::app {

QJsonObject defaultSplitRouteRules()
{
    static const char *const kSplitModes[] = {
        "split_tun_domain_included", "split_proxy_domain_included", "split_net_ext_domain_included",
        "split_tun_domain_excluded", "split_proxy_domain_excluded", "split_net_ext_domain_excluded",
    };
    QJsonObject rules;
    for (const char *mode : kSplitModes)
        rules.insert(QLatin1String(mode), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("default")}}});
    return rules;
}

QJsonObject decodeSplitRouteRules(const QString &stored)
{
    const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8());
    if (!document.isObject())
        return {};
    QJsonObject rules;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isArray())
            continue;
        const QJsonArray list = it.value().toArray();
        // The first element decides the form: an object means rules, while a string or an empty
        // list goes on to the text form below, so [] is kept.
        if (!list.isEmpty() && !list.first().isString()) {
            if (!list.first().isObject())
                continue;
            // A list of rules must hold nothing but rules.
            bool allObjects = true;
            for (const QJsonValue &item : list)
                allObjects = allObjects && item.isObject();
            // One stray element, as in [{}, 5], gives up the whole map, including keys already
            // copied.
            if (!allObjects)
                return {};
            rules.insert(it.key(), list);
            continue;
        }
        QJsonArray texts;
        // Only the first element is known to be a string here; for ["a", 5] the 5 goes through
        // textForm.
        for (const QJsonValue &item : list)
            texts.append(item.isString() ? item.toString() : textForm(item.toVariant()));
        rules.insert(it.key(), texts);
    }
    return rules;
}

}  // namespace mirrow::app
