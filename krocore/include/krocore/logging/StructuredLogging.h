// The structured failure report shared by the lower layers: a LogMessage for
// the log (when logging is on), a trace line (when tracing is on for the
// category and level) and, at level 3, a debug assertion. Each reporting place
// keeps its own cached trace answer and its own assertion silencer, so the
// report is expanded once per place through the macros below.
#pragma once

#include <cstdint>
#include <initializer_list>

#include <boost/any.hpp>

#include "krocore/utility/UTFString.h"

namespace krocore {
namespace logging {

struct ReportField {
    ReportField(const char* k, int64_t v) : key(k), value(v) {}
    ReportField(const char* k, int v) : key(k), value(static_cast<int64_t>(v)) {}
    ReportField(const char* k, const UTF8String& v) : key(k), value(v) {}
    ReportField(const char* k, const char* v) : key(k), value(UTF8String(v ? v : "")) {}
    const char* key;
    boost::any value;  // int64_t or UTF8String
};

struct ReportPlace {
    int32_t& traceChangeCount;  // starts at -1
    bool& enabled;              // cached TraceEnabled answer
    bool* disabled;             // the assertion silencer; null for places without assertion
    const char* file;
    int line;
    const char* function;
};

// At most 16 fields.
void ReportStructured(const ReportPlace& place, int level, const char* category, const char* message,
                      std::initializer_list<ReportField> fields);
void PlainAssertion(bool& disabled, const char* condition, const UTF8String& message, const char* file, int line,
                    const char* function);

}  // namespace logging
}  // namespace krocore

// KRO_REPORT_STRUCTURED(signature, level, category, message, {field, ...}):
// `signature` is the reporting function's full signature text: its
// __PRETTY_FUNCTION__ (a helper that reports for its caller is handed the
// caller's), or a fixed text where support relies on an exact one.
#define KRO_REPORT_STRUCTURED(signature, level, category, message, ...)                                         \
    do {                                                                                                        \
        static int32_t sTraceChangeCount = -1;                                                                  \
        static bool sEnabled = false;                                                                           \
        static bool sDisabled = false;                                                                          \
        const ::krocore::logging::ReportPlace kroPlace{sTraceChangeCount, sEnabled, &sDisabled, __FILE__,       \
                                                       __LINE__, signature};                                    \
        ::krocore::logging::ReportStructured(kroPlace, level, category, message, __VA_ARGS__);                  \
    } while (0)

// KRO_PLAIN_ASSERTION(signature, condition, message): the assertion alone.
#define KRO_PLAIN_ASSERTION(signature, condition, message)                                                      \
    do {                                                                                                        \
        static bool sDisabled = false;                                                                          \
        ::krocore::logging::PlainAssertion(sDisabled, condition, message, __FILE__, __LINE__, signature);       \
    } while (0)
