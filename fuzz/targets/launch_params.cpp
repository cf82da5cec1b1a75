// Launch parameters come from the clipboard, which any program fills. Parsed, they are keys and values
// without separators or white space; joined to a request, they never set its signature or timestamp, never
// replace its token, and never add or split a query parameter.
#include <QUrl>
#include <QUrlQuery>

#include "api/request_builder.h"
#include "core/identity/launch_params.h"
#include "fuzz_check.h"

using namespace mirrow;

namespace {

// Everything but the launch fields is constant, the clock included, so two contexts differ only by
// the clipboard's keys. The item count at the end relies on this when it compares a request with
// launch fields to one without.
app::RequestContext contextWith(const QHash<QString, QString> &params)
{
    app::RequestContext context;
    context.baseUrl = QStringLiteral("https://api.example.test");
    context.app = QStringLiteral("app");
    context.version = QStringLiteral("1.0");
    context.lang = QStringLiteral("en");
    context.device = QStringLiteral("device");
    context.channel = QStringLiteral("channel");
    context.nowMs = 1'700'000'000'000;
    // As if the configuration listed every key the clipboard gave.
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        context.launchFields.insert(it.key(), it.value());
    return context;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The whole input is the clipboard text, with no steering byte in front, so a corpus file
    // reads just as it would be copied. Bytes that are not valid UTF-8 become replacement
    // characters instead of stopping the run.
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    bool decodeFailed = false;
    const QHash<QString, QString> params = app::LaunchParams::parse(text, &decodeFailed);
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        FUZZ_CHECK(!it.key().isEmpty(), "a launch parameter has a name");
        // A value is checked for '&' alone, so one that holds '=' passes; a name may hold neither.
        FUZZ_CHECK(!it.key().contains(QLatin1Char('=')) && !it.key().contains(QLatin1Char('&')) &&
                       !it.value().contains(QLatin1Char('&')),
                   "a launch parameter holds no separator");
        // isSpace follows Unicode, so line breaks and no-break spaces count as well as plain
        // blanks.
        for (const QString &part : {it.key(), it.value()})
            for (const QChar c : part)
                FUZZ_CHECK(!c.isSpace(), "a launch parameter holds no white space");
    }

    const app::RequestContext context = contextWith(params);
    app::RequestOptions post;
    // The request brings its own token so that a clipboard token competes for the same name, and
    // the checks can tell which one won.
    post.params = app::FieldMap{{QStringLiteral("token"), QStringLiteral("own-token")}};
    const app::PreparedRequest prepared = app::preparePost(QStringLiteral("/api/v3/echo"), post, context);
    FUZZ_CHECK(prepared.fields.value(QStringLiteral("token")) == QStringLiteral("own-token"), "the token stays the request's");
    FUZZ_CHECK(!params.contains(QStringLiteral("timestamp")) ||
                   prepared.fields.value(QStringLiteral("timestamp")) != params.value(QStringLiteral("timestamp")) ||
                   !prepared.fields.contains(QStringLiteral("timestamp")),
               "the timestamp never comes from the clipboard");
    // The place matters as well as the name: a field added after the signature would fail here.
    FUZZ_CHECK(prepared.fields.entries().last().first == QStringLiteral("sign"), "the signature is the request's own, last");

    app::GetOptions get;
    get.query = app::FieldMap{{QStringLiteral("token"), QStringLiteral("own-token")}};
    const app::PreparedRequest url = app::prepareGet(QStringLiteral("/light/link"), get, context);
    // The query stays percent-encoded until it is split: decoded first, a %26 inside a value would
    // turn into '&' and look like a second item.
    const QUrlQuery query(QUrl(url.url).query(QUrl::FullyEncoded));
    // Counted, because queryItemValue returns only the first match and would hide a second token
    // behind the right one.
    FUZZ_CHECK(query.allQueryItemValues(QStringLiteral("token")).size() == 1, "one token in the query");
    FUZZ_CHECK(query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded) == QStringLiteral("own-token"),
               "the query's token is the request's");
    FUZZ_CHECK(query.allQueryItemValues(QStringLiteral("sign")).size() == 1, "one signature in the query");
    // Each joined parameter is one query item: none adds, splits or swallows another.
    const app::PreparedRequest bare = app::prepareGet(QStringLiteral("/light/link"), get, contextWith({}));
    // The names already taken: the request's own query and the common fields. The loop below does
    // not add to them, so each clipboard key is judged against the request alone.
    app::FieldMap present = *get.query;
    for (const auto &[key, value] : app::commonFields(context, std::nullopt))
        present.insert(key, value);
    qsizetype joined = 0;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        joined += app::launchFieldMayJoin(it.key(), present) ? 1 : 0;
    const qsizetype items = query.queryItems().size();
    // For example, if the bare URL has 8 items and 2 of 3 clipboard keys may join, the full URL
    // must have 10. A value that splits would make 11, a key that is swallowed 9.
    FUZZ_CHECK(items == QUrlQuery(QUrl(bare.url).query(QUrl::FullyEncoded)).queryItems().size() + joined,
               "each joined launch parameter is exactly one query item");
    return 0;
}
