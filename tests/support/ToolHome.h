// A temporary HOME for runs of the real tool: its documents folder holds the
// hub folder, and the tool runs with HOME set, XDG_DOCUMENTS_DIR and
// XDG_CONFIG_HOME unset and a time zone of the test's choice.
//
// With TANDRELS_E2E_WINE_PREFIX naming a Wine prefix (scripts/windows-deps
// makes it) and TANDRELS_E2E_WINDOWS_EXE a Windows build of the tool, the tool
// run is that program under Wine (scripts/wine-run) instead. Its documents
// folder is then the Wine user's, one folder for every test: the hub in it is
// emptied when a ToolHome is made and when it goes (a failed test's hub is
// moved into the kept temporary folder), so such runs must not overlap (CTest
// RESOURCE_LOCK).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TestSupport.h"

namespace testsupport {

// True when the tool under test is the Windows build under Wine.
bool ToolUnderWine();

class ToolHome {
public:
    ToolHome();  // makes the (empty) hub folder
    ~ToolHome();
    ToolHome(const ToolHome&) = delete;
    ToolHome& operator=(const ToolHome&) = delete;

    // The test's own folder (scratch files go here too).
    const std::filesystem::path& Home() const { return mHome.Path(); }
    const std::filesystem::path& Hub() const { return mHub; }
    // A path below the documents folder as the tool prints it (the Windows
    // form under Wine).
    std::string Shown(const std::filesystem::path& path) const;
    // The TZ the tool runs with ("UTC" unless set).
    void SetTimeZone(const std::string& timeZone) { mTimeZone = timeZone; }
    std::map<std::string, std::string> Environment() const;
    // Runs the tool to its end with `answers` on its standard input (and
    // `args`, which it ignores); expects status 0 and no sanitizer report.
    ProcessResult Run(const std::string& answers, const std::vector<std::string>& args = {}) const;

private:
    TempDir mHome;
    std::filesystem::path mDocuments;  // as this program sees it
    std::string mDocumentsShown;       // as the tool prints it
    std::filesystem::path mHub;
    std::string mTimeZone = "UTC";
};

// Fails the test when `err` holds a report of AddressSanitizer, LeakSanitizer
// or UndefinedBehaviorSanitizer.
void ExpectNoSanitizerReport(const std::string& err);

}  // namespace testsupport
