// Trace settings (from KROCORE_TRACE, or the test seam), the trace check and
// the trace output.
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "debug/Debug.h"
#include "krocore/utility/ConsoleText.h"
#include "debug/SeamHooks.h"
#include "logging/Log.h"

#ifdef TANDRELS_TEST_SEAMS
#include "krocore/debug/TestSeams.h"
#endif

namespace krocore {
namespace debug {

namespace {

const char kTraceVariable[] = "KROCORE_TRACE";

// One entry of the settings: a category name ("*" for all) and the highest
// level traced.
struct TraceRule {
    std::string category;
    int maxLevel = INT_MAX;
};

struct TraceSettings {
    std::mutex mutex;
    bool loaded = false;  // KROCORE_TRACE is read at the first use only
    std::vector<TraceRule> rules;
};

TraceSettings& Settings() {
    static TraceSettings* settings = new TraceSettings;  // outlives every thread that may trace
    return *settings;
}

std::atomic<int32_t> gChangeCount{0};
std::mutex gStderrMutex;

std::string Trim(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return std::string();
    const size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// "name" or "name:maxlevel"; false for an entry that cannot be read.
bool ParseRule(const std::string& entry, TraceRule& rule) {
    const size_t colon = entry.find(':');
    TraceRule parsed;
    parsed.category = Trim(entry.substr(0, colon));
    if (parsed.category.empty()) return false;
    if (colon != std::string::npos) {
        const std::string level = Trim(entry.substr(colon + 1));
        if (level.empty()) return false;
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(level.c_str(), &end, 10);
        if (*end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
        parsed.maxLevel = static_cast<int>(value);
    }
    rule = parsed;
    return true;
}

// Unreadable entries are skipped so that one typo does not switch off the rest.
std::vector<TraceRule> ParseSettings(const std::string& rulesText) {
    std::vector<TraceRule> rules;
    size_t start = 0;
    while (start <= rulesText.size()) {
        size_t comma = rulesText.find(',', start);
        if (comma == std::string::npos) comma = rulesText.size();
        TraceRule rule;
        if (ParseRule(rulesText.substr(start, comma - start), rule)) rules.push_back(rule);
        start = comma + 1;
    }
    return rules;
}

void LoadOnce(TraceSettings& settings) {
    if (settings.loaded) return;
    settings.loaded = true;
    const char* rulesText = std::getenv(kTraceVariable);
    if (rulesText) settings.rules = ParseSettings(rulesText);
}

bool Matches(const TraceRule& rule, const char* category, int level, bool exact) {
    if (level > rule.maxLevel) return false;
    if (rule.category == "*") return true;
    if (exact) return rule.category == category;
    return std::strncmp(category, rule.category.c_str(), rule.category.size()) == 0;
}

void WriteToStderr(const char* text, size_t length) {
    std::lock_guard<std::mutex> lock(gStderrMutex);
    std::fwrite(text, 1, length, stderr);
    std::fflush(stderr);
}

}  // namespace

int32_t TraceChangeCount() { return gChangeCount.load(); }

bool TraceEnabled(const unsigned char* category, int level, bool exact) {
    seams::CountTraceEnabledCall();
    const char* name = category ? reinterpret_cast<const char*>(category) : "";
    TraceSettings& settings = Settings();
    std::lock_guard<std::mutex> lock(settings.mutex);
    LoadOnce(settings);
    for (const TraceRule& rule : settings.rules) {
        if (Matches(rule, name, level, exact)) return true;
    }
    return false;
}

void Trace(const unsigned char* line) {
    std::string_view raw = line ? reinterpret_cast<const char*>(line) : "";
    // Names and paths in a line (SQLite's notices name the store's path) have
    // their control characters made visible, as on the console: a line read
    // on a terminal, or a log file shown there, cannot drive it.
    const bool newline = !raw.empty() && raw.back() == '\n';
    if (newline) raw.remove_suffix(1);
    std::string shown = utility::ConsoleText(raw);
    if (newline) shown += '\n';
    const char* text = shown.c_str();
    const size_t length = shown.size();
    if (seams::TakeTraceLine(text, length)) return;
    if (logging::AppendToLogFile(text, length)) return;
    WriteToStderr(text, length);
}

}  // namespace debug

#ifdef TANDRELS_TEST_SEAMS
// The seams that change the settings themselves; the others are in
// testseams/TestSeams.cpp.
namespace testseams {

void SetTraceSettings(const std::string& rulesText) {
    debug::TraceSettings& settings = debug::Settings();
    {
        std::lock_guard<std::mutex> lock(settings.mutex);
        settings.loaded = true;
        settings.rules = debug::ParseSettings(rulesText);
    }
    debug::gChangeCount.fetch_add(1);
}

void ForceTraceChangeCount(int32_t count) { debug::gChangeCount.store(count); }

}  // namespace testseams
#endif
}  // namespace krocore
