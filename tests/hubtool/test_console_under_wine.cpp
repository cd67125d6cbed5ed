// Both Windows programs show a name that is not ASCII as it is in a console
// window. Each runs under Wine on a terminal of its own (a pseudo-terminal
// that `script` opens), which Wine gives a Windows program as its console:
// what the program writes with WriteConsoleW reaches the terminal as the
// name's UTF-8, while UTF-8 bytes written as bytes would be read in the
// console's code page (437) and arrive garbled ("R├⌐sum├⌐"). Runs when
// TANDRELS_CONSOLE_WINDOWS_EXE names the Windows tool (tests/CMakeLists.txt's
// hubtool.WindowsConsoleUnderWine sets it, with the hub tool beside it and the
// Wine prefix, when scripts/test builds them).
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/ChildProcess.h"
#include "support/HubFixture.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

std::string Quoted(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// `command` run on a terminal of its own, with `input` typed into it once the
// terminal passes a carriage return (a console's Enter) as it is; the typing
// side stays open until the command has ended.
std::string OnATerminal(const fs::path& work, const std::string& command, const std::string& input) {
    const std::string ready = Quoted((work / "ready").string()), done = Quoted((work / "done").string());
    const std::string script = "stty -icrnl; : >" + ready + "; " + command + "; : >" + done;
    const std::string typing = "until [ -e " + ready + " ]; do sleep 0.1; done; printf %s " + Quoted(input) +
                               "; until [ -e " + done + " ]; do sleep 0.1; done";
    fs::remove(work / "ready");
    fs::remove(work / "done");
    const testsupport::ProcessResult result = testsupport::RunProcess(
        {"/bin/bash", "-c", "{ " + typing + "; } | /usr/bin/script -qec " + Quoted(script) + " /dev/null"}, "",
        {{"LANG", "C.UTF-8"}}, std::chrono::minutes(3));
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return result.out;
}

TEST(WindowsConsole, BothProgramsShowANameThatIsNotASCIIAsItIs) {
    const char* tool = Variable("TANDRELS_CONSOLE_WINDOWS_EXE");
    const char* hub = Variable("TANDRELS_CONSOLE_WINDOWS_HUB");
    const char* wineRun = Variable("TANDRELS_CONSOLE_WINE_RUN");
    const char* documents = Variable("TANDRELS_CONSOLE_WINE_DOCUMENTS");
    if (!tool || !hub || !wineRun || !documents)
        GTEST_SKIP() << "no Windows build of the programs named (TANDRELS_CONSOLE_WINDOWS_EXE and the rest)";
    const std::string name = "R\xc3\xa9sum\xc3\xa9 Clip";  // "Résumé Clip"
    const fs::path wineHub = fs::path(documents) / "Tandrels Local Hub";
    fs::remove_all(wineHub);
    testsupport::MakeProject(wineHub / (name + ".kv2"), {"--name", name, "--time", testsupport::kOct4});

    testsupport::TempDir work;
    const std::string status = OnATerminal(work.Path(), Quoted(wineRun) + " " + Quoted(hub) + " status", "");
    const std::string run = OnATerminal(work.Path(), Quoted(wineRun) + " " + Quoted(tool), "no\ryes\ryes\r\r");
    EXPECT_NE(status.find(name + ".kv2: to be recovered, \"" + name + "\""), std::string::npos) << status;
    EXPECT_NE(run.find("Recovering: " + name), std::string::npos) << run;
    EXPECT_NE(run.find("Recovered 1 Tandrels."), std::string::npos) << run;
    fs::remove_all(wineHub);
}

}  // namespace
