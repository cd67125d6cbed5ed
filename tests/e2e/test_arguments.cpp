// The tool's own arguments: --help, -h and --version answer on standard
// output and end the run before anything else happens, an unknown option is
// refused, and --dry-run shows the plans: a hub with a project to be
// recovered stays as it was in each case, even with every answer "yes" piped in.
#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "support/HubFixture.h"
#include "support/TestSupport.h"
#include "support/ToolHome.h"
#include "toolinfo.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

struct ArgumentCase {
    const char* argument;
    std::regex output;  // the whole of standard output
};

std::string WithoutCarriageReturns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

}  // namespace

TEST(Arguments, HelpAndVersionAnswerOnStandardOutputAndTouchNothing) {
    const std::string version = std::regex_replace(tandrels::kToolVersion, std::regex("\\."), "\\.");
    const std::regex usage("Usage: tandrels-recovery \\[--help \\| --version \\| --dry-run\\]\n(.*\n)*.*--help.*\n.*--version.*\n.*--dry-run.*\n.*\n");
    const ArgumentCase cases[] = {
        {"--help", usage},
        {"-h", usage},
        {"--version", std::regex("Tandrels Recovery " + version + "\n")},
    };
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.argument);
        ToolHome home;
        MakeProject(home.Hub() / "Spot A.kv", {"--name", "Spot A", "--time", kOct4});
        const auto before = Snapshot(home.Hub());
        // An ignored word before it: the one that asks still decides.
        const ProcessResult result = home.Run("yes\nno\nyes\nyes\nyes\n\n", {"ignored", c.argument});
        const std::string out = ToolUnderWine() ? WithoutCarriageReturns(result.out) : result.out;
        EXPECT_TRUE(std::regex_match(out, c.output)) << out;
        EXPECT_EQ(result.err, "") << "no banner, no question";
        EXPECT_EQ(Snapshot(home.Hub()), before) << "the hub is left byte for byte";
    }
}

TEST(Arguments, AnUnknownOptionIsRefusedWithTheUsageAndTouchesNothing) {
    if (ToolUnderWine()) GTEST_SKIP() << "the refusal is the same code on every platform";
    for (const char* option : {"--dryrun", "-n", "--force"}) {
        SCOPED_TRACE(option);
        ToolHome home;
        MakeProject(home.Hub() / "Spot A.kv", {"--name", "Spot A", "--time", kOct4});
        const auto before = Snapshot(home.Hub());
        const ProcessResult result = RunProcess({RecoveryBinary(), "word", option}, "yes\nyes\nyes\n\n", home.Environment());
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind(std::string("tandrels-recovery: unknown option ") + option + "\n\nUsage:", 0), 0u)
            << result.err;
        EXPECT_EQ(Snapshot(home.Hub()), before);
    }
}

TEST(Arguments, DryRunAsksThenShowsEachPlanAndChangesNothing) {
    ToolHome home;
    MakeProject(home.Hub() / "Spot A.kv", {"--name", "Spot A", "--time", kOct4});
    MakeProject(home.Hub() / "Spot B.kv2", {"--name", "Spot B", "--time", kOct4});
    const auto before = Snapshot(home.Hub());
    const ProcessResult result = home.Run("no\nyes\nyes\n\n", {"--dry-run"});
    EXPECT_EQ(Snapshot(home.Hub()), before) << "no lock, no scratch, no journal left";
    for (const char* line : {"Would recover: Spot A\n", "Would recover: Spot B\n",
                             "    would set sync.sqlite3 aside as pre_recovery_sync.sqlite3\n",
                             "    would rename the beta folder Spot A.kv to Spot A.kv2\n",
                             "Would recover 2 Tandrels. This was a dry run: nothing was changed.\n"})
        EXPECT_NE(result.err.find(line), std::string::npos) << line << "\n" << result.err;
    EXPECT_EQ(result.err.find("Recovering:"), std::string::npos);
}
