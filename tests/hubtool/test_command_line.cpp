// The hub tool's command line and its docs: help and version requests answer
// on standard output and touch nothing, and every command and option the
// usage text names is in the man page and the bash completion, which are made
// from the same table.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hubtool/SupportFixture.h"
#include "support/ChildProcess.h"
#include "support/TestPlatform.h"

namespace {

using namespace hubtool;
using testsupport::MakeProject;
using testsupport::ProcessResult;

std::string FileText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Names that `pattern`'s first group matches, line by line.
std::vector<std::string> Matches(const std::string& text, const std::regex& pattern) {
    std::vector<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) found.push_back((*it)[1]);
    return found;
}

std::string RoffName(const std::string& name) { return std::regex_replace(name, std::regex("-"), "\\-"); }

TEST(HubCommandLine, HelpAndVersionAnswerOnStandardOutputAndTouchNothing) {
    ToolHome home;
    MakeProject(home.Hub() / "Project.kv2");
    const auto before = TreeDigest(home.Hub());
    struct Case {
        std::vector<std::string> args;
        std::string starts;
    };
    const std::vector<Case> cases = {
        {{"--help"}, "usage: tandrels-hub COMMAND"},
        {{"-h"}, "usage: tandrels-hub COMMAND"},
        {{"--version"}, "tandrels-hub (Tandrels Recovery) "},
        {{"status", "--help"}, "usage: tandrels-hub status [HUB_DIR] [--json]\n"},
        {{"undo", (home.Hub() / "Project.kv2").string(), "--help"}, "usage: tandrels-hub undo PROJECT_DIR"},
        {{"make-hub", "-h"}, "usage: tandrels-hub make-hub HUB_DIR --projects N"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args.back() : ""));
        const ProcessResult result = RunHub(home, c.args);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.out.rfind(c.starts, 0), 0u) << result.out;
        EXPECT_EQ(result.err, "");
    }
    EXPECT_EQ(TreeDigest(home.Hub()), before);
}

// A help or version text that cannot be written is not a success.
TEST(HubCommandLine, HelpAndVersionFailWhenStandardOutputCannotBeWritten) {
    if (!testsupport::PlatformHasPosixDevices()) GTEST_SKIP() << "no /dev/full here";
    for (const char* args : {"--version", "--help", "status --help"}) {
        SCOPED_TRACE(args);
        const ProcessResult result = testsupport::RunProcess(
            {"/bin/sh", "-c", std::string("\"") + testsupport::HubBinary() + "\" " + args + " >/dev/full"});
        EXPECT_EQ(result.exitStatus, 1) << result.err;
    }
}

TEST(HubCommandLine, ManPageAndCompletionNameEveryCommandAndOptionOfTheUsage) {
    ToolHome home;
    const ProcessResult usage = RunHub(home, {"--help"});
    ASSERT_EQ(usage.exitStatus, 0);
    const std::vector<std::string> commands = Matches(usage.out, std::regex("\n  ([a-z][a-z-]*)[ \n]"));
    // The support commands ship; the sample commands are for tests.
    for (const char* command : {"status", "verify", "undo", "make", "show"})
        EXPECT_NE(std::find(commands.begin(), commands.end(), command), commands.end()) << command;

    const std::string man = FileText(TANDRELS_HUB_MAN_PAGE);
    const std::string completion = FileText(TANDRELS_HUB_COMPLETION);
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        EXPECT_NE(man.find(".B tandrels\\-hub " + RoffName(command) + "\n"), std::string::npos);  // synopsis
        EXPECT_NE(man.find(".TP\n.B " + RoffName(command)), std::string::npos);                   // its entry
        EXPECT_NE(completion.find(" " + command + ") options="), std::string::npos);
        const ProcessResult help = RunHub(home, {command, "--help"});
        ASSERT_EQ(help.exitStatus, 0) << help.err;
        for (const std::string& option : Matches(help.out, std::regex("\n    (--[a-z-]+)"))) {
            EXPECT_NE(man.find(".B " + RoffName(option)), std::string::npos) << option;
            EXPECT_NE(completion.find(option), std::string::npos) << option;
        }
    }
}

// The Windows package's README names every support command and its options.
TEST(HubCommandLine, WindowsReadmeNamesEverySupportCommandAndOption) {
    ToolHome home;
    const std::string readme = FileText(TANDRELS_WINDOWS_README);
    const ProcessResult usage = RunHub(home, {"--help"});
    const std::string support = usage.out.substr(0, usage.out.find("\nSample commands"));
    const std::vector<std::string> commands = Matches(support, std::regex("\n  ([a-z][a-z-]*)[ \n]"));
    EXPECT_FALSE(commands.empty()) << usage.out;
    for (const std::string& command : commands) {
        EXPECT_NE(readme.find("tandrels-hub " + command), std::string::npos) << command;
        const ProcessResult help = RunHub(home, {command, "--help"});
        for (const std::string& option : Matches(help.out, std::regex("\n    (--[a-z-]+)")))
            EXPECT_NE(readme.find(option), std::string::npos) << command << " " << option;
    }
}

// The tool and the support commands show an odd name the same way: C0, DEL
// and C1 controls made visible, other text as it is.
TEST(HubCommandLine, StatusShowsANameAsTheToolShowsIt) {
    ToolHome home;
    const std::string name = "A\x1b[2J\xc2\x9b" "2JB\x7f\xc3\xa9";
    MakeProject(home.Hub() / "Odd.kv2", {"--name", name});
    const ProcessResult status = RunHub(home, {"status"});
    ASSERT_EQ(status.exitStatus, 0) << status.err;
    // Asked one by one, the tool shows the name in its question; "n" keeps the project.
    const ProcessResult tool = home.Run("n\nn\nn\nn\n\n");
    std::smatch inStatus, inTool;
    ASSERT_TRUE(std::regex_search(status.out, inStatus, std::regex("Odd\\.kv2: [a-z ]+, \"([^\"]*)\""))) << status.out;
    ASSERT_TRUE(std::regex_search(tool.err, inTool, std::regex("\n    '([^\n]*)'\n"))) << tool.err;
    EXPECT_EQ(inStatus[1].str(), inTool[1].str());
    EXPECT_EQ(inTool[1].str(), "A\\x1b[2J\\x9b2JB\\x7f\xc3\xa9");
}

}  // namespace

// The bash completion completes a folder whose name has spaces or letters that
// are not ASCII as one word: through bash-completion's _filedir where it is
// loaded, and through the completion's own fallback where it is not, which
// also takes the word begun escaped or quoted. (Outside an interactive shell
// compgen does not undo readline's quoting, so _filedir is given bare words.)
TEST(HubCommandLine, CompletionCompletesFoldersWithSpacesAndAccentsAsOneWord) {
    testsupport::TempDir dir;
    for (const char* folder : {"Tandrels Local Hub", "R\xc3\xa9sum\xc3\xa9 Clip.kv2", "Other"})
        std::filesystem::create_directories(dir.Path() / folder);
    const std::string bashCompletion = "/usr/share/bash-completion/bash_completion";
    struct Case {
        std::string typed;
        std::string expected;
        bool bare;
    };
    const std::vector<Case> cases = {
        {"Tan", "Tandrels Local Hub\n", true},
        {"Tandrels\\ Lo", "Tandrels Local Hub\n", false},
        {"\"Tandrels Lo", "Tandrels Local Hub\n", false},
        {"R\xc3\xa9", "R\xc3\xa9sum\xc3\xa9 Clip.kv2\n", true},
        {"'R\xc3\xa9sum\xc3\xa9 C", "R\xc3\xa9sum\xc3\xa9 Clip.kv2\n", false},
    };
    for (const bool withBashCompletion : {false, true}) {
        if (withBashCompletion && !std::filesystem::exists(bashCompletion)) {
            ADD_FAILURE() << bashCompletion << " is missing (scripts/setup installs bash-completion)";
            continue;
        }
        for (const Case& c : cases) {
            if (withBashCompletion && !c.bare) continue;
            SCOPED_TRACE(c.typed + (withBashCompletion ? " (with bash-completion)" : " (without)"));
            // The words as bash hands them to a completion function.
            const std::string script = std::string(withBashCompletion ? ". " + bashCompletion + "\n" : "") + ". \"$1\"\n" +
                                       "COMP_WORDS=(tandrels-hub status \"$2\"); COMP_CWORD=2\n"
                                       "COMP_LINE=\"tandrels-hub status $2\"; COMP_POINT=${#COMP_LINE}\n"
                                       "_tandrels_hub; printf '%s\\n' \"${COMPREPLY[@]}\"\n";
            const ProcessResult result = testsupport::RunProcess(
                {"/bin/bash", "-c", "cd \"$0\" && " + script, dir.Path().string(), TANDRELS_HUB_COMPLETION, c.typed});
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            EXPECT_EQ(result.out, c.expected) << result.err;
        }
    }
}
