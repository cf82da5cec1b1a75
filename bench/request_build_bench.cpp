// What building, signing and encoding one typical request costs before it reaches the network.
#include <benchmark/benchmark.h>


#include "api/compact_json.h"
#include "api/request_builder.h"
#include "api/zpq/zpq_message.h"

using namespace mirrow::app;

namespace {

// Every value is a constant, the clock included, so the benchmarks that use this context hand the
// builder the same input on each iteration and their timings stay comparable between runs.
RequestContext typicalContext()
{
    RequestContext context;
    context.baseUrl = QStringLiteral("https://api.example.net:8443");
    context.app = QStringLiteral("vesk");
    context.version = QStringLiteral("3.2.0");
    context.lang = QStringLiteral("zh_hans");
    context.device = QStringLiteral("5d41402abc4b2a76b9719d911017c592");
    context.channel = QStringLiteral("seo");
    context.launchFields = FieldMap{{"source", "web"}};
    context.nowMs = 1700000000000;
    return context;
}

// Mixes strings with booleans, and the node name holds a space and a bar, characters that must be
// escaped in a URL query.
FieldMap typicalParams()
{
    return FieldMap{{"token", QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08")},
                    {"devices", true},
                    {"used", true},
                    {"node", QStringLiteral("Tokyo 3|dnode")},
                    {"country_code", QStringLiteral("JP")}};
}

void BuildSignEncodePost(benchmark::State &state)
{
    // Context and options are built before the loop, so their construction stays out of the
    // measured time.
    const RequestContext context = typicalContext();
    RequestOptions options;
    options.params = typicalParams();
    for (auto _ : state)
        benchmark::DoNotOptimize(preparePost(QStringLiteral("/api/v3/user/get"), options, context));
}
BENCHMARK(BuildSignEncodePost)->Unit(benchmark::kMicrosecond);

void BuildSignEncodeGet(benchmark::State &state)
{
    const RequestContext context = typicalContext();
    GetOptions options;
    options.query = typicalParams();
    // This path brings a query of its own, cmd=status, besides the parameters in options.query.
    for (auto _ : state)
        benchmark::DoNotOptimize(prepareGet(QStringLiteral("/light/dispatch/v2?cmd=status"), options, context));
}
BENCHMARK(BuildSignEncodeGet)->Unit(benchmark::kMicrosecond);

// The same POST, also reading the current base, identity, launch fields and clock as every request does.
void BuildSignEncodePostWithContext(benchmark::State &state)
{
    RequestOptions options;
    options.params = typicalParams();
    // current() runs inside the loop, so its cost is counted; the gap to BuildSignEncodePost is
    // roughly the price of gathering a live context.
    for (auto _ : state)
        benchmark::DoNotOptimize(preparePost(QStringLiteral("/api/v3/user/get"), options, RequestContext::current()));
}
BENCHMARK(BuildSignEncodePostWithContext)->Unit(benchmark::kMicrosecond);

// Times the whole chain: preparePost, then the message made from its fields, then wireText and
// scrambleRequest. Subtract BuildSignEncodePost to estimate what the last steps add.
void BuildCustomTransportMessage(benchmark::State &state)
{
    const RequestContext context = typicalContext();
    RequestOptions options;
    options.params = typicalParams();
    for (auto _ : state) {
        const PreparedRequest prepared = preparePost(QStringLiteral("/api/v3/user/get"), options, context);
        // The host stands here without the scheme and port that context.baseUrl carries.
        const ZPQMessage message{QStringLiteral("/api/v3/user/get"), QStringLiteral("api.example.net"), prepared.fields};
        benchmark::DoNotOptimize(scrambleRequest(message.wireText(context.nowMs)));
    }
}
BENCHMARK(BuildCustomTransportMessage)->Unit(benchmark::kMicrosecond);

}  // namespace
