// Catches the reports made while it lives: their log records (logging counts
// as on meanwhile), trace lines and assertion calls, which then neither print
// nor stop.
#pragma once

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "krocore/debug/TestSeams.h"

namespace testsupport {

class ReportCapture {
public:
    // `traceRules`: the trace settings while it lives ("*": every category).
    explicit ReportCapture(const char* traceRules = "*");
    ~ReportCapture();
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    // Trace line `i` without its "<thread> " prefix.
    std::string Trace(size_t i) const;

    std::vector<boost::shared_ptr<krocore::logging::LogMessage>> records;
    std::vector<std::string> traces;
    std::vector<krocore::testseams::AssertCall> asserts;
};

}  // namespace testsupport
