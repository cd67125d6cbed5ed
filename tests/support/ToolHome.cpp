/*
 * Sets up a documents and hub folder, runs the tool against it with a controlled environment, and
 * checks how the run ended. Two environment variables switch every step from the native tool to
 * the Windows build under Wine. They are read again at each step, so they must not change while a
 * ToolHome lives.
 */
#include "support/ToolHome.h"

#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// An empty variable counts as unset.
const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// The Wine user's folder in the prefix: the one under drive_c/users that is not "Public".
fs::path WineUserFolder(const fs::path& prefix) {
    for (const auto& entry : fs::directory_iterator(prefix / "drive_c" / "users")) {
        if (entry.path().filename() != "Public" && fs::exists(entry.path() / "Documents")) return entry.path();
    }
    throw std::runtime_error("no Wine user with a Documents folder in " + prefix.string());
}

// Also looks at the result in the test info, which is null when no test is running.
bool CurrentTestFailed() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return testing::Test::HasFailure() || (info && info->result() && info->result()->Failed());
}

}  // namespace

bool ToolUnderWine() { return Variable("TANDRELS_E2E_WINE_PREFIX") && Variable("TANDRELS_E2E_WINDOWS_EXE"); }

ToolHome::ToolHome() {
    if (ToolUnderWine()) {
        const fs::path user = WineUserFolder(Variable("TANDRELS_E2E_WINE_PREFIX"));
        // Resolves symbolic links, so that paths built from Hub() begin with exactly the text
        // Shown compares against.
        mDocuments = fs::canonical(user / "Documents");
        mDocumentsShown = "C:\\users\\" + user.filename().string() + "\\Documents";
        // Clears what an earlier run left in the shared folder; nothing happens when there is
        // none.
        fs::remove_all(mDocuments / "Tandrels Local Hub");
    } else {
        mDocuments = Home() / "Documents";
        mDocumentsShown = mDocuments.string();
    }
    mHub = mDocuments / "Tandrels Local Hub";
    fs::create_directories(mHub);
}

ToolHome::~ToolHome() {
    // A native run's hub lies under Home() and goes with mHome.
    if (!ToolUnderWine()) return;
    std::error_code ec;
    if (CurrentTestFailed() && fs::exists(mHub, ec)) {
        // mHome is destroyed after this body, and TempDir keeps a failed test's folder, so the
        // moved hub outlives the test.
        fs::rename(mHub, Home() / "Tandrels Local Hub", ec);
        std::cerr << "The Wine hub of the failed test is kept in " << Home().string() << std::endl;
    }
    fs::remove_all(mHub, ec);
}

std::string ToolHome::Shown(const fs::path& path) const {
    const std::string text = path.string();
    const std::string documents = mDocuments.string();
    // Native runs and paths that do not begin with the documents folder keep their text.
    if (!ToolUnderWine() || text.compare(0, documents.size(), documents) != 0) return text;
    std::string shown = mDocumentsShown + text.substr(documents.size());
    // Starts behind the prefix, which has its backslashes already: "/Tandrels Local Hub/a" becomes
    // "\Tandrels Local Hub\a".
    for (size_t i = mDocumentsShown.size(); i < shown.size(); ++i) {
        if (shown[i] == '/') shown[i] = '\\';
    }
    return shown;
}

std::map<std::string, std::string> ToolHome::Environment() const {
    // Under Wine, scripts/wine-run sets the HOME the prefix was made with.
    // XDG_CONFIG_HOME empty: the desktop's user-dirs.dirs is looked for in the
    // temporary HOME, where there is none, never in the machine's own.
    return {{"HOME", Home().string()}, {"XDG_DOCUMENTS_DIR", ""}, {"XDG_CONFIG_HOME", ""}, {"TZ", mTimeZone}};
}

ProcessResult ToolHome::Run(const std::string& answers, const std::vector<std::string>& args) const {
    std::vector<std::string> argv;
    if (ToolUnderWine())
        argv = {TANDRELS_WINE_RUN, Variable("TANDRELS_E2E_WINDOWS_EXE")};
    else
        argv = {RecoveryBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessResult result = RunProcess(argv, answers, Environment());
    // EXPECT records the failure and goes on, so the caller still gets the output to examine.
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    ExpectNoSanitizerReport(result.err);
    return result;
}

void ExpectNoSanitizerReport(const std::string& err) {
    // "runtime error:" marks UndefinedBehaviorSanitizer, which by default reports and continues,
    // so the exit status alone would not show it.
    for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "runtime error:"})
        EXPECT_EQ(err.find(mark), std::string::npos) << "sanitizer report in the tool's output:\n" << err;
}

}  // namespace testsupport
