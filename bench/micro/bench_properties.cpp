// Decoding and encoding the "properties" document, as a recovery does once
// per project: a typical document of about 2 KB and a large one of about 1 MB.
#include <benchmark/benchmark.h>

#include <string>

#include "SampleDocuments.h"
#include "dto/ProductionPropertiesJSON.h"
#include "krocore/serialization/JSON.h"

namespace {

using Oxalin::dto::ProductionProperties;
using krocore::serialization::JSONConvert;
using krocore::serialization::Serializer;

const unsigned char* Bytes(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.c_str()); }

// The benchmark's own check that it measures a real decoding: the known
// fields filled and every unknown member carried.
bool DecodedWhole(const ProductionProperties& record) {
    return record.name.Length() > 0 && record.tags.size() == 5 &&
           record.otherProperties.size() == bench::kUnknownMemberCount;
}

void Decode(benchmark::State& state) {
    const std::string text = bench::MakePropertiesDocument(static_cast<size_t>(state.range(0)));
    // Passed with its terminating zero, as the store hands a blob over.
    if (!DecodedWhole(Serializer<ProductionProperties>::FromUTF8String(Bytes(text), text.size() + 1))) {
        state.SkipWithError("the sample document does not decode as expected");
        return;
    }
    for (auto _ : state) {
        ProductionProperties record = Serializer<ProductionProperties>::FromUTF8String(Bytes(text), text.size() + 1);
        benchmark::DoNotOptimize(record);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["doc_bytes"] = static_cast<double>(text.size());
}

void Encode(benchmark::State& state) {
    const std::string text = bench::MakePropertiesDocument(static_cast<size_t>(state.range(0)));
    const ProductionProperties record =
        Serializer<ProductionProperties>::FromUTF8String(Bytes(text), text.size() + 1);
    const krocore::UTF8String printed =
        krocore::serialization::GetJSONUTF8String(JSONConvert<ProductionProperties>::ToJSON(record), false);
    // What is printed must read back as the very document it came from.
    const krocore::serialization::JSONValuePtr original = krocore::serialization::JSONParse(text.c_str());
    const krocore::serialization::JSONValuePtr again = krocore::serialization::JSONParse(printed.c_str());
    if (!DecodedWhole(record) || !original || !again || !krocore::serialization::JSONEqual(*original, *again)) {
        state.SkipWithError("the sample document does not survive a round trip");
        return;
    }
    for (auto _ : state) {
        krocore::UTF8String out =
            krocore::serialization::GetJSONUTF8String(JSONConvert<ProductionProperties>::ToJSON(record), false);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["doc_bytes"] = static_cast<double>(text.size());
}

constexpr int64_t kTypicalBytes = 2 * 1024;
constexpr int64_t kLargeBytes = 1024 * 1024;

}  // namespace

BENCHMARK(Decode)->Arg(kTypicalBytes)->Arg(kLargeBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(Encode)->Arg(kTypicalBytes)->Arg(kLargeBytes)->Unit(benchmark::kMicrosecond);
