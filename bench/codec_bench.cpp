// How fast channel messages encode and decode: every VPN call crosses the codec twice.
#include <benchmark/benchmark.h>

#include "standard_message_codec.h"

using mirrow::engine::StandardMessageCodec;

static QVariantMap hiveArguments()
{
    // The 200 rules outnumber the other entries, so list handling weighs heavily in both
    // benchmarks.
    return {{"ip", "203.0.113.7"},   {"port", "443"},          {"hive", QString(64, QChar('h'))},
            {"dns", "doh"},          {"upload", "0"},          {"download", "0"},
            {"ipv6", false},         {"rules", QVariantList(200, QString("example.com"))}};
}

static void EncodeHive(benchmark::State &state)
{
    // Built before the loop, so the timing covers encoding and not the making of the map.
    const QVariant value = hiveArguments();
    for (auto _ : state)
        benchmark::DoNotOptimize(StandardMessageCodec::encode(value));
}
BENCHMARK(EncodeHive);

static void DecodeHive(benchmark::State &state)
{
    // Encoded once up front: the loop times decoding alone, on the same bytes each round.
    const QByteArray bytes = StandardMessageCodec::encode(hiveArguments());
    for (auto _ : state)
        benchmark::DoNotOptimize(StandardMessageCodec::decode(bytes));
}
BENCHMARK(DecodeHive);

BENCHMARK_MAIN();
