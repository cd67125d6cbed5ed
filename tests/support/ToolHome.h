// A temporary HOME for runs of the real tool: its documents folder holds the
// hub folder, and the tool runs with HOME set, XDG_DOCUMENTS_DIR unset and a
// time zone of the test's choice.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TestSupport.h"

namespace testsupport {

class ToolHome {
public:
    ToolHome();  // makes the (empty) hub folder
    const std::filesystem::path& Home() const { return mHome.Path(); }
    const std::filesystem::path& Hub() const { return mHub; }
    // The TZ the tool runs with ("UTC" unless set).
    void SetTimeZone(const std::string& timeZone) { mTimeZone = timeZone; }
    std::map<std::string, std::string> Environment() const;
    // Runs the tool to its end with `answers` on its standard input (and
    // `args`, which it ignores); expects status 0 and no sanitizer report.
    ProcessResult Run(const std::string& answers, const std::vector<std::string>& args = {}) const;

private:
    TempDir mHome;
    std::filesystem::path mHub;
    std::string mTimeZone = "UTC";
};

// Fails the test when `err` holds a report of AddressSanitizer, LeakSanitizer
// or UndefinedBehaviorSanitizer.
void ExpectNoSanitizerReport(const std::string& err);

}  // namespace testsupport
