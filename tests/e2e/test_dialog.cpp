// The console dialog of the real binary: banner, questions, quit paths and
// the summary, with piped answers and a temporary HOME.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::RunProcess;
using testsupport::TempDir;

namespace {

const std::string kBanner =
    "\n"
    "Tandrels Recovery 1.0.1\n"
    "\n"
    "This application will run a job to recover existing local Tandrels\n"
    "    that can be found in the current operating system user's home folder.\n"
    "    All Tandrels detected in the home folder will be considered for\n"
    "    recovery, regardless of the Quorvane Nimbrel user that was logged\n"
    "    in when the Tandrel was used.\n"
    "    These Tandrels will be converted to new, recovered Tandrels,\n"
    "    and their auto-save history will be saved, but the shared history will\n"
    "    not be saved, and all collaborators must be re-invited. The recovered\n"
    "    Tandrels will not be initially stored in the cloud, so you must wait\n"
    "    for these projects to be fully synchronized to the cloud the next time\n"
    "    that you run Framewright or Glowsmith. \n";

const std::string kQuestion1 =
    "\n"
    "Please exit Framewright, Glowsmith, Logbinder, and Castpress\n"
    "    before continuing, to prevent data corruption.\n"
    "Are any of these apps still running? (Yes/No): ";

const std::string kQuestion2 =
    "\n"
    "Do you want to automatically recover all existing local Tandrels?\n"
    "    (If you answer 'no,' you will be asked if you want to convert each\n"
    "    individual Tandrel.)\n"
    "Recover all? (Yes/No/Quit): ";

const std::string kQuestion3 =
    "\n"
    "Do you want to upgrade Framewright Nimbrel 2017 (Tandrels Beta) projects \n"
    "  to Framewright Nimbrel 2018 Tandrels? (If you answer 'no,' you must\n"
    "  run Framewright Nimbrel 2017 to synchronize older Tandrels to the cloud.)\n"
    "Upgrade? (Yes/No/Quit): ";

std::string Summary(int count) {
    return "\nRecovered " + std::to_string(count) + " Tandrels.\n\nPress Enter/Return to exit.\n";
}

struct DialogCase {
    const char* label;
    std::string input;
    std::string expected;  // after the banner
};

}  // namespace

TEST(Dialog, WholeConsoleTextForEachWayThrough) {
    const std::string walk = kQuestion1 + kQuestion2 + kQuestion3 + "\n";
    const DialogCase cases[] = {
        {"end of input answers no everywhere", "", walk + Summary(0)},
        {"yes to question 1 repeats it", "yes\nY\nno\nyes\nno\n\n", kQuestion1 + kQuestion1 + walk + Summary(0)},
        {"quit on question 1 although it offers only yes/no", "q\n\n", kQuestion1 + Summary(0)},
        {"quit wins over yes on question 2", "no\nyes, quit\n\n", kQuestion1 + kQuestion2 + Summary(0)},
        {"quit on question 3", "n\nokay\nQuit\n\n", kQuestion1 + kQuestion2 + kQuestion3 + Summary(0)},
        {"answers in odd forms", "No way\nnope\nok\n", kQuestion1 + kQuestion1 + kQuestion2 + kQuestion3 + "\n" +
                                                           Summary(0)},
    };
    for (const DialogCase& c : cases) {
        TempDir home;
        // A hub with one folder that is not a project: it is passed over silently.
        fs::create_directories(home.Path() / "Documents" / "Tandrels Local Hub" / "not a project");
        const auto result = RunProcess({testsupport::RecoveryBinary(), "--ignored", "argument"}, c.input,
                                       {{"HOME", home.Path().string()}, {"XDG_DOCUMENTS_DIR", ""}, {"TZ", "UTC"}});
        EXPECT_EQ(result.exitStatus, 0) << c.label;
        EXPECT_EQ(result.out, "") << c.label;
        EXPECT_EQ(result.err, kBanner + c.expected) << c.label;
    }
}

TEST(Dialog, MissingHubFolderRecoversNothing) {
    TempDir home;
    const auto result = RunProcess({testsupport::RecoveryBinary()}, "no\nyes\nno\n\n",
                                   {{"HOME", home.Path().string()}, {"XDG_DOCUMENTS_DIR", ""}});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, kBanner + kQuestion1 + kQuestion2 + kQuestion3 + "\n" + Summary(0));
}
