/*
 * Sets up and drives runs of the recovery tool. MakeFourProjectHub fills a hub folder, CopyTree
 * gives a run its own copy of it, and RunToEnd runs the tool on that copy and collects complaints
 * about the run itself, not about the state of the hub. HubOf and ToolEnvironment take the same
 * home folder, which ties the hub that is made to the run that is started. Environment variables
 * can replace the tool, the seed and the number of points without a rebuild.
 */
#include "crash/Harness.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "support/HubFixture.h"
#include "support/TestSupport.h"

namespace crash {

namespace fs = std::filesystem;
using testsupport::Exists;
using testsupport::ProcessResult;
using testsupport::RunProcess;

const char* const kAnswers = "no\nyes\nyes\n\n";
const char* const kRecoverAllAndUpgrade = "no\nyes\nyes\n\n";
// Differs from the two above in its third line alone, the answer that declines the upgrade.
const char* const kRecoverAll = "no\nyes\nno\n\n";

std::string ToolUnderTest() {
    const char* tool = std::getenv("TANDRELS_CRASH_TOOL");
    return tool && *tool ? tool : testsupport::RecoveryBinary();
}

fs::path HubOf(const fs::path& home) { return home / "Documents" / "Tandrels Local Hub"; }

std::map<std::string, std::string> ToolEnvironment(const fs::path& home) {
    return {{"HOME", home.string()}, {"XDG_DOCUMENTS_DIR", ""}, {"TZ", "UTC"}};
}

ProcessResult RunToEnd(const fs::path& home, std::vector<std::string>& problems, const std::string& answers) {
    ProcessResult result = RunProcess({ToolUnderTest()}, answers, ToolEnvironment(home), std::chrono::minutes(2));
    if (result.exitStatus != 0)
        problems.push_back("the run after the interruption ended with status " + std::to_string(result.exitStatus) +
                           ":\n" + result.err);
    // Looked for even when the status is 0, because a "runtime error:" report need not end the
    // process.
    for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "runtime error:"})
        if (result.err.find(mark) != std::string::npos)
            problems.push_back("sanitizer report in the run after the interruption:\n" + result.err);
    return result;
}

bool MakeFourProjectHub(const fs::path& hub, std::string& error) {
    struct Made {
        const char* folder;
        std::vector<std::string> args;
    };
    const std::vector<Made> projects = {
        {"Alpha.kv2", {"--name", "Alpha", "--deleted", "--version-text", "{\"dataModel\":\"1.7\"}"}},
        {"Beta.kv", {"--name", "Beta", "--deleted"}},
        {"Gamma.kv", {"--name", "Gamma", "--version-text", "{\"dataModel\":\"1.2\",\"beta\":true}"}},
        {"Delta.kv2", {"--name", "Delta"}},
    };
    for (const Made& made : projects) {
        std::vector<std::string> argv{testsupport::HubBinary(), "make", (hub / made.folder).string(), "--time",
                                      testsupport::kOct4};
        // The project's own options follow the shared ones. The first failure ends the loop, and
        // folders already made stay behind.
        argv.insert(argv.end(), made.args.begin(), made.args.end());
        const ProcessResult result = RunProcess(argv);
        if (result.exitStatus != 0) {
            error = "tandrels-hub make " + std::string(made.folder) + " failed: " + result.err;
            return false;
        }
        // Each "deleted" its own bytes, so that a mix-up would show.
        if (Exists(hub / made.folder / "deleted"))
            testsupport::WriteFileBytes(hub / made.folder / "deleted", "deleted entries of " + std::string(made.folder));
    }
    return true;
}

unsigned Seed() {
    const char* text = std::getenv("TANDRELS_CRASH_SEED");
    // Text that does not start with a number gives seed 0, not the fixed seed.
    return text && *text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : 20171005u;
}

void CopyTree(const fs::path& from, const fs::path& to) {
    // No overwrite option is given, so a file already present at the target makes fs::copy throw.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

std::vector<size_t> SpreadSample(size_t total, size_t sample) {
    const char* asked = std::getenv("TANDRELS_CRASH_POINTS");
    if (asked && std::string(asked) == "all") sample = total;
    else if (asked && *asked) sample = static_cast<size_t>(std::strtoul(asked, nullptr, 10));
    std::vector<size_t> picked;
    if (total == 0 || sample == 0) return picked;
    if (sample >= total) {
        for (size_t i = 0; i < total; ++i) picked.push_back(i);
        return picked;
    }
    for (size_t k = 0; k < sample; ++k) {
        // Integer division keeps both ends: with `total` 10 and `sample` 4 the indices are 0, 3, 6
        // and 9. A sample of 1 is taken apart, since it would divide by zero, and gives index 0.
        const size_t index = sample == 1 ? 0 : k * (total - 1) / (sample - 1);
        if (picked.empty() || picked.back() != index) picked.push_back(index);
    }
    return picked;
}

}  // namespace crash
