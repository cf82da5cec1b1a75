#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "field_map.h"
#include "request_options.h"

namespace mirrow::app {

// What a request carries besides its own options: read once, when the URL is built.
struct RequestContext {
    QString baseUrl;
    QString app, version, lang, device, channel;
    FieldMap launchFields;
    qint64 nowMs = 0;

    // The current base URL, identity, launch-parameter fields and time.
    static RequestContext current();
};

// app, version, lang, platform, device, channel, in this order.
FieldMap commonFields(const RequestContext &context, const std::optional<QString> &language);

// The launch parameters whose keys the configuration "req_append_clipboard_data" lists ("|"-separated),
// in that order.
FieldMap launchParameterFields();

// Launch parameters come from the clipboard, which any program can fill: they never set sign or timestamp,
// and never replace a token or credential field the request already carries.
bool launchFieldMayJoin(const QString &key, const FieldMap &fields);

// A request ready to go: where it goes and what it carries.
struct PreparedRequest {
    QString base;                    // the base URL it goes to ("" for an absolute URL without override)
    QString url;                     // the whole URL text
    FieldMap fields;                 // POST and custom transport: the field map
    std::optional<QByteArray> body;  // POST: the compact JSON body; none when there is no field map
};

// URL, fields and signature of a POST (and of a custom-transport request: the same fields).
PreparedRequest preparePost(const QString &path, const RequestOptions &options, const RequestContext &context);
// URL, common and launch fields in the query, and the query signature of a GET.
PreparedRequest prepareGet(const QString &path, const GetOptions &options, const RequestContext &context);

}  // namespace mirrow::app
