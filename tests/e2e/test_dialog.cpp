// The console dialog of the real binary: banner, questions, quit paths and
// the summary, with piped answers and a temporary HOME (ToolHome).
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/ConsoleTexts.h"
#include "support/TestSupport.h"
#include "support/ToolHome.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

struct DialogCase {
    const char* label;
    std::string input;
    std::string expected;  // after the banner
};

}  // namespace

TEST(Dialog, WholeConsoleTextForEachWayThrough) {
    const DialogCase cases[] = {
        {"end of input answers no everywhere", "", kQuestions + Summary(0)},
        {"yes to question 1 repeats it", "yes\nY\nno\nyes\nno\n\n", kQuestion1 + kQuestion1 + kQuestions + Summary(0)},
        {"quit on question 1 although it offers only yes/no", "q\n\n", kQuestion1 + Summary(0)},
        {"quit wins over yes on question 2", "no\nyes, quit\n\n", kQuestion1 + kQuestion2 + Summary(0)},
        {"quit on question 3", "n\nokay\nQuit\n\n", kQuestion1 + kQuestion2 + kQuestion3 + Summary(0)},
        {"answers in odd forms", "No way\nnope\nok\n", kQuestion1 + kQuestions + Summary(0)},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.label);
        ToolHome home;
        // A hub with one folder that is not a project: it is passed over silently.
        fs::create_directories(home.Hub() / "not a project");
        const ProcessResult result = home.Run(c.input, {"--ignored", "argument"});
        EXPECT_EQ(result.out, "") << c.label;
        EXPECT_EQ(result.err, kBanner + c.expected) << c.label;
    }
}

TEST(Dialog, MissingHubFolderRecoversNothing) {
    ToolHome home;
    fs::remove(home.Hub());
    const ProcessResult result = home.Run("no\nyes\nno\n\n");
    EXPECT_EQ(result.err, kBanner + kQuestions + Summary(0));
}
