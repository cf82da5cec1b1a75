// The internet probe's settings from the remote configuration.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/config/remote_config.h"
#include "core/guarded_scope.h"
#include "core/values/server_values.h"
#include "core/values/text_forms.h"
#include "tunnel_verifier.h"
#include "vpn/routing/routing_settings.h"
#include "vpn/tunnel_status.h"
#include "vpn/vpn_settings.h"

namespace mirrow::app {

void TunnelVerifier::applyInternetTestConfig()
{
    const QString text = RemoteConfig::instance().value(QStringLiteral("internet_test_status")).value_or(QStringLiteral("{}"));
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    // A value that is not an object keeps the settings the last good one gave.
    if (document.isObject()) {
        const QJsonObject settings = document.object();
        QStringList domains;
        const QJsonValue list = settings.value(QLatin1String("domains"));
        if (list.isArray())
            for (const QJsonValue &url : list.toArray())
                domains.append(url.isString() ? url.toString() : textForm(url.toVariant()));
        const bool on = parseFlag(settings.value(QLatin1String("status")).toVariant());
        const bool disconnect = settings.value(QLatin1String("on_fail_action")).toString() == QLatin1String("disconnect");
        const bool enabled = on && !domains.isEmpty();
        m_settings.setInternetTestValues(std::move(domains), enabled, disconnect);
    }
    // Changed server rules reach the host before the next start.
    if (!m_routing.isGlobalMode() && !m_status.tunneled())
        detach(m_routing.pushSplitRules());
}

}  // namespace mirrow::app
