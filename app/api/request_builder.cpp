/*
 * Builds the URL, body and signature of POST and GET requests from a path, the caller's options
 * and a snapshot of the app's state. Both kinds take the caller's fields first, then the common
 * ones, then the launch fields that launchFieldMayJoin lets in, and sign last, so the signature is
 * computed over what was joined before it. A POST carries its fields as compact JSON, a GET as
 * query parameters.
 */
#include "request_builder.h"

#include "compact_json.h"
#include "core/config/remote_config.h"
#include "core/identity/app_identity.h"
#include "core/identity/launch_params.h"
#include "hosts/host_registry.h"
#include "request_signer.h"
#include "url_building.h"

namespace mirrow::app {
namespace {

// Fields a clipboard text may never replace: the session token and the credentials an endpoint sends.
constexpr const char *kGuardedFields[] = {"token", "password", "new_password", "old_password", "code"};

}  // namespace

RequestContext RequestContext::current()
{
    RequestContext context;
    context.baseUrl = HostRegistry::instance().baseUrl();
    context.app = AppIdentity::app();
    context.version = AppIdentity::version();
    context.lang = AppIdentity::lang();
    context.device = AppIdentity::device();
    context.channel = AppIdentity::channel();
    context.launchFields = launchParameterFields();
    // The clock is read once here, and signing uses this value, so a request built from a given
    // context does not depend on when it is built.
    context.nowMs = currentMillis();
    return context;
}

FieldMap commonFields(const RequestContext &context, const std::optional<QString> &language)
{
    return FieldMap{{QStringLiteral("app"), context.app},
                    {QStringLiteral("version"), context.version},
                    {QStringLiteral("lang"), language.value_or(context.lang)},
                    {QStringLiteral("platform"), QStringLiteral("macos")},
                    {QStringLiteral("device"), context.device},
                    {QStringLiteral("channel"), context.channel}};
}

FieldMap launchParameterFields()
{
    FieldMap fields;
    const QString listed = RemoteConfig::instance().reqAppendClipboardData();
    if (listed.isEmpty())
        return fields;
    const auto &params = LaunchParams::values();
    // The remote setting lists the allowed names, separated by "|". With "a|b" and launch values
    // for a and c, only a is taken.
    for (const QString &key : listed.split(QLatin1Char('|'))) {
        auto it = params.constFind(key);
        if (it != params.cend())
            fields.insert(key, *it);
    }
    return fields;
}

bool launchFieldMayJoin(const QString &key, const FieldMap &fields)
{
    // These two names are refused whether or not the request already has them.
    if (key == QLatin1String("sign") || key == QLatin1String("timestamp"))
        return false;
    for (const char *guarded : kGuardedFields)
        if (key == QLatin1String(guarded))
            return !fields.contains(key);
    return true;
}

PreparedRequest preparePost(const QString &path, const RequestOptions &options, const RequestContext &context)
{
    // An absolute URL starts with an empty base, as the path then brings its own host.
    const auto [base, cutPath] = applyBaseOverride(options.absoluteUrl ? QString() : context.baseUrl,
                                                   withLeadingSlash(path, options.absoluteUrl), options.baseOverride);
    PreparedRequest prepared;
    prepared.base = base;
    prepared.url = base + percentEncodePath(cutPath);

    // No fields and an empty map are different: without fields the body stays unset, while an
    // empty map is still written as JSON.
    std::optional<FieldMap> fields = options.params;
    if (options.addCommon) {
        if (!fields)
            fields.emplace();
        for (const auto &[key, value] : commonFields(context, options.language))
            fields->insert(key, value);
    }
    if (!context.launchFields.isEmpty()) {
        if (!fields)
            fields.emplace();
        for (const auto &[key, value] : context.launchFields)
            if (launchFieldMayJoin(key, *fields))
                fields->insert(key, value);
    }
    if (options.sign) {
        if (!fields)
            fields.emplace();
        // The digest is taken before "sign" is inserted, so it does not cover itself.
        const QString digest = signRequest(*fields, context.nowMs);
        fields->insert(QStringLiteral("sign"), digest);
    }
    if (fields) {
        // The body is written after signing, so it includes "sign", and before the fields are
        // moved away.
        prepared.body = compactJson(*fields);
        prepared.fields = std::move(*fields);
    }
    return prepared;
}

PreparedRequest prepareGet(const QString &path, const GetOptions &options, const RequestContext &context)
{
    const auto [base, cutPath] = applyBaseOverride(options.absoluteUrl ? QString() : context.baseUrl,
                                                   withLeadingSlash(path, options.absoluteUrl), options.baseOverride);
    // The path (with any query it came with) is encoded as a whole; every field added here is encoded as one
    // query component, so no value can add or replace a parameter.
    QString text = percentEncodePath(cutPath);
    // Gathers the names added to the query so far, because launchFieldMayJoin needs a map to look
    // them up in and the text is already encoded.
    FieldMap present;
    if (options.query && !options.query->isEmpty()) {
        text += querySeparator(text) + joinQuery(*options.query);
        present = *options.query;
    }
    if (options.addCommon) {
        const FieldMap common = commonFields(context, options.language);
        // The separator is asked for again before each group, since the text may have gained its
        // first parameter in the meantime.
        text += querySeparator(text) + joinQuery(common);
        for (const auto &[key, value] : common)
            present.insert(key, value);
    }
    FieldMap launch;
    for (const auto &[key, value] : context.launchFields)
        if (launchFieldMayJoin(key, present))
            launch.insert(key, value);
    text += joinQueryWithPrefix(launch, querySeparator(text));

    PreparedRequest prepared;
    prepared.base = base;
    prepared.url = base + text;
    // What is signed is the encoded path and query without the base, so any later change to the
    // text would no longer match. The result is appended as it comes, with no separator added
    // here.
    if (options.sign)
        prepared.url += signRequest(text, context.nowMs);
    return prepared;
}

}  // namespace mirrow::app
