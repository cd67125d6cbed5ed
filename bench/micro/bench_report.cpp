// The structured report when nobody listens: level 4 (a failed git
// operation), logging and tracing off. This is what every failed lookup in
// the store layer pays, so it must stay cheap.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "krocore/logging/StructuredLogging.h"

namespace {

#define BENCH_SIGNATURE "void ReportFailedLookup(int, int)"

// Numbers only, as the store layer reports a libgit2 result code.
void ReportNumbers(benchmark::State& state) {
    int result = -3;
    for (auto _ : state) {
        benchmark::DoNotOptimize(result);
        KRO_REPORT_STRUCTURED(BENCH_SIGNATURE, 4, "krostorage", "Git operation error",
                              {{"result", result}, {"arg1", 0}, {"error", 9}});
    }
}

// With a text field too, as a report of libgit2's error message carries.
void ReportWithMessage(benchmark::State& state) {
    const krocore::UTF8String message("object not found - no match for id (0123456789abcdef0123456789abcdef01234567)");
    int result = -3;
    for (auto _ : state) {
        benchmark::DoNotOptimize(result);
        KRO_REPORT_STRUCTURED(BENCH_SIGNATURE, 4, "krostorage", "Git operation error",
                              {{"result", result}, {"arg1", 0}, {"error", 9}, {"message", message}});
    }
}

}  // namespace

BENCHMARK(ReportNumbers);
BENCHMARK(ReportWithMessage);
