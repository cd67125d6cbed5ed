// The console dialog of the real binary: banner, questions, quit paths and
// the summary, with piped answers and a temporary HOME (ToolHome).
#include <filesystem>
#include <map>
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
        const ProcessResult result = home.Run(c.input, {"ignored", "argument"});
        EXPECT_EQ(result.out, "") << c.label;
        EXPECT_EQ(result.err, kBanner + c.expected) << c.label;
    }
}

TEST(Dialog, MissingHubFolderIsSaidAndRecoversNothing) {
    ToolHome home;
    fs::remove(home.Hub());
    const ProcessResult result = home.Run("no\nyes\nno\n\n");
    EXPECT_EQ(result.err, kBanner + kQuestions + "No hub folder at " + home.Shown(home.Hub()) + "\n" + Summary(0));
}

TEST(Dialog, MissingHubFolderPathIsShownWithControlCharactersVisible) {
    if (ToolUnderWine()) GTEST_SKIP() << "the Documents folder under Wine is the Wine user's, not HOME's";
    ToolHome home;
    // A Documents folder named through XDG_DOCUMENTS_DIR, holding an escape
    // character and no hub folder.
    const fs::path documents = home.Home() / "Docs\x1b[2J";
    fs::create_directories(documents);
    std::map<std::string, std::string> environment = home.Environment();
    environment["XDG_DOCUMENTS_DIR"] = documents.string();
    const ProcessResult result = RunProcess({RecoveryBinary()}, "no\nyes\nno\n\n", environment);
    EXPECT_EQ(result.exitStatus, 0);
    const std::string shown = home.Home().string() + "/Docs\\x1b[2J/Tandrels Local Hub";
    EXPECT_EQ(result.err, kBanner + kQuestions + "No hub folder at " + shown + "\n" + Summary(0));
}
