// The micro benchmarks' entry: logging and tracing are switched off before
// the core layer first looks at its settings, so every run measures the
// quiet path whatever the caller's environment says.
#include <benchmark/benchmark.h>

#include <cstdlib>

int main(int argc, char** argv) {
    ::unsetenv("KROCORE_LOG_FILE");
    ::unsetenv("KROCORE_TRACE");
    ::unsetenv("KROCORE_BREAK_ON_ASSERT");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
