// The tool's own arguments: --help, -h and --version answer on standard
// output and end the run before anything else happens, so a hub with a
// project to be recovered stays as it was even with every answer "yes" piped in.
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
    const std::regex usage("Usage: tandrels-recovery \\[--help \\| --version\\]\n(.*\n)*.*--help.*\n.*--version.*\n");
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
        // An ignored argument before it: the one that asks still decides.
        const ProcessResult result = home.Run("yes\nno\nyes\nyes\nyes\n\n", {"--ignored", c.argument});
        const std::string out = ToolUnderWine() ? WithoutCarriageReturns(result.out) : result.out;
        EXPECT_TRUE(std::regex_match(out, c.output)) << out;
        EXPECT_EQ(result.err, "") << "no banner, no question";
        EXPECT_EQ(Snapshot(home.Hub()), before) << "the hub is left byte for byte";
    }
}
