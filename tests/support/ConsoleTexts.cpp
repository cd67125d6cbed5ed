/*
 * Holds the console output that tests compare with the tool's, character by character, so spaces
 * before a line's end and blank lines count. The fixed prompts are constants, and small functions
 * fill in the texts that carry a name, a date, a count or a cause. A test can cut the banner off
 * captured output with AfterBanner and compare the rest with these pieces joined in order.
 */
#include "support/ConsoleTexts.h"

#include "toolinfo.h"

namespace testsupport {

// The version is the project's, so the banner follows it.
const std::string kBanner =
    std::string("\n") + tandrels::kToolName + " " + tandrels::kToolVersion + "\n" +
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

// The prompt ends without a newline, as the answer is awaited on the same line.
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

// Each question starts with the newline that ends the prompt before it, and the last "\n" does so
// for the third. It must stay below the three constants, which are initialized in the order they
// stand here.
const std::string kQuestions = kQuestion1 + kQuestion2 + kQuestion3 + "\n";

std::string Question(const std::string& name, const std::string& modified) {
    return "\nWould you like to recover \n    '" + name + "'\n    (modified " + modified +
           ") as a new, recovered Tandrel?\nRecover? (Yes/No/Quit): ";
}

// The wording is the same for each count, so 1 gives "Recovered 1 Tandrels."
std::string Summary(int count) {
    return "\nRecovered " + std::to_string(count) + " Tandrels.\n\nPress Enter/Return to exit.\n";
}

std::string NotRecovered(const std::string& cause, const std::string& folderShown) {
    return "    Not recovered (" + cause + ") in " + folderShown + "\n";
}

std::string AfterBanner(const std::string& err) {
    // Must equal the last line of kBanner, with its space before the newline; otherwise nothing is
    // cut off.
    const std::string last = "that you run Framewright or Glowsmith. \n";
    const size_t at = err.find(last);
    return at == std::string::npos ? err : err.substr(at + last.size());
}

}  // namespace testsupport
