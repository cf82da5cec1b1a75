/*
 * Moves an installation to another channel and source when a remote configuration value orders it.
 * checkChannelSourceReset drives the rest: it parses the order, compares the age of the install
 * with the order's days, waits for the screen, then either applies the change directly or passes
 * the dialog's answer to onChannelSourceResetResult. Both ways end in applyChannelSourceReset,
 * which updates AppIdentity and writes the same values to the preferences.
 */
#include "channel_reset.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <qcoro/qcorotimer.h>

#include "core/guarded_scope.h"
#include "core/values/server_values.h"
#include "core/i18n/locale_model.h"
#include "core/identity/app_identity.h"
#include "core/prefs/preferences_store.h"
#include "core/service_locator.h"
#include "remote_config.h"

namespace mirrow::app {
namespace {

// A value that is not a string goes through QVariant, so the number 12 becomes "12"; a missing key
// gives an empty string, which the order treats as "keep".
QString fieldText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : value.toVariant().toString();
}

// Each failure here, from a store that is not ready to text that is no date, gives none, and the
// check then ends without a reset.
std::optional<QDateTime> installTime()
{
    auto &locator = ServiceLocator::instance();
    if (!locator.isReady<PreferencesStore>())
        return std::nullopt;
    const std::optional<QString> text = locator.get<PreferencesStore>()->prefsGetString(QStringLiteral("appInstallTime"));
    if (!text)
        return std::nullopt;
    QDateTime time = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(*text, Qt::ISODate);
    return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
}

void storePreference(const QString &key, const QString &value)
{
    auto &locator = ServiceLocator::instance();
    if (!locator.isReady<PreferencesStore>())
        return;
    // The lambda captures nothing and takes its arguments by value, so they live in the coroutine
    // frame and stay valid after storePreference has returned.
    auto store = [](std::shared_ptr<PreferencesStore> preferences, QString name, QString text) -> QCoro::Task<> {
        co_await preferences->prefsSetString(name, text);
    };
    detach(store(locator.get<PreferencesStore>(), key, value));
}

}  // namespace

std::optional<ChannelResetOrder> channelResetOrder(const std::optional<QString> &value)
{
    QJsonParseError error;
    // An absent value is read as "{}" and so ends at the empty-object test below, together with a
    // real empty order.
    const QJsonDocument document = QJsonDocument::fromJson(value.value_or(QStringLiteral("{}")).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject() || document.object().isEmpty())
        return std::nullopt;
    const QJsonObject object = document.object();
    ChannelResetOrder order;
    if (object.contains(QLatin1String("days"))) {
        // A missing "days" keeps the default of 7, but "days" written as the string "7" rejects
        // the whole order.
        const QJsonValue days = object.value(QLatin1String("days"));
        if (!days.isDouble())
            return std::nullopt;
        order.days = days.toDouble();
    }
    order.force = parseFlag(object.value(QLatin1String("force")).toVariant());
    order.silent = parseFlag(object.value(QLatin1String("silent")).toVariant());
    order.channel = fieldText(object, QStringLiteral("channel"));
    order.source = fieldText(object, QStringLiteral("source"));
    return order;
}

qint64 wholeDaysBetween(const QDateTime &from, const QDateTime &to)
{
    // Integer division drops the started day: 6 days and 23 hours are 601,200 s, which gives 6, so
    // an order of 7 days does not apply yet.
    return from.toUTC().secsTo(to.toUTC()) / 86'400;
}

DialogRequest channelSourceResetDialog(bool force)
{
    DialogRequest request;
    request.kind = DialogRequest::Kind::App;
    request.title = translate(QStringLiteral("reset_channel_source_title"));
    request.paragraphs = {{translate(QStringLiteral("reset_channel_source_msg")), false}};
    request.buttonLabel = translate(QStringLiteral("update_button"));
    request.dismissible = !force;
    return request;
}

void applyChannelSourceReset(const QString &channel, const QString &source)
{
    if (!channel.isEmpty()) {
        AppIdentity::setChannel(channel);
        storePreference(QStringLiteral("resetChannel"), channel);
    }
    if (!source.isEmpty()) {
        AppIdentity::setClipboardSource(source);
        storePreference(QStringLiteral("resetSource"), source);
    }
}

void onChannelSourceResetResult(const QVariant &result, const QString &channel, const QString &source)
{
    // The type is tested as well because toBool alone would also accept a non-zero number or a
    // text such as "true".
    if (result.typeId() == QMetaType::Bool && result.toBool())
        applyChannelSourceReset(channel, source);
}

QCoro::Task<> checkChannelSourceReset(RootView &root, ChannelResetEnvironment environment)
{
    const std::optional<ChannelResetOrder> order =
        channelResetOrder(RemoteConfig::instance().value(QStringLiteral("app_reset_channel_and_source")));
    if (!order)
        co_return;
    const std::optional<QDateTime> installed = installTime();
    if (!installed)
        co_return;
    if (double(wholeDaysBetween(*installed, environment.now())) < order->days)
        co_return;
    const bool sourceChanges = !order->source.isEmpty() && order->source != AppIdentity::clipboardSource();

    bool up = root.isUp();
    // With the default environment this gives up after 60 polls of 500 ms, about 30 s. `root` is a
    // reference used again after each suspension, so it must outlive the coroutine.
    for (int waits = 0; !up && waits < environment.contextPolls; ++waits) {
        co_await QCoro::sleepFor(environment.contextPoll);
        up = root.isUp();
    }
    if (!up)
        co_return;

    // An unchanged source is passed on as empty, so it is not set or stored again, while a
    // non-empty channel is still applied.
    if (!sourceChanges || order->silent) {
        applyChannelSourceReset(order->channel, sourceChanges ? order->source : QString());
        co_return;
    }
    const QString channel = order->channel;
    const QString source = order->source;
    // The channel waits for this answer too: unless the dialog is confirmed, neither value
    // changes.
    const QVariant result = co_await root.showDialog(channelSourceResetDialog(order->force));
    onChannelSourceResetResult(result, channel, source);
}

}  // namespace mirrow::app
