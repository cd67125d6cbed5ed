// The Windows programs beside a program that opens every file they work on
// for a moment, again and again, without delete sharing, as a virus scanner,
// the search indexer or a sync client does (tests/briefholds: 400 ms held,
// 400 ms let go, so that most of a command's renames meet a hold). Under Wine, salvage makes a damaged store sound, one run of
// the tool recovers every project of an eight-project hub, and undo takes one
// recovery back: none gives up on a file that is held for a moment. Runs when
// TANDRELS_CRASH_WINDOWS_EXE, TANDRELS_CRASH_WINDOWS_HUB,
// TANDRELS_CRASH_WINDOWS_HOLDER and TANDRELS_CRASH_WINE_PREFIX name the
// programs and the Wine prefix (tests/CMakeLists.txt's
// crash.WindowsProgramsWaitOutBriefHolds sets them).
#include <cstdlib>
#include <iostream>
#include <regex>

#include <gtest/gtest.h>

#include "crash/Harness.h"
#include "salvage/SalvageFixture.h"
#include "support/HubFixture.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace crash;
using testsupport::ProcessResult;

const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// The Wine user's folder in the prefix.
bool WineUser(const fs::path& prefix, fs::path& user) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(prefix / "drive_c" / "users", ec)) {
        if (entry.path().filename() != "Public" && fs::exists(entry.path() / "Documents")) {
            user = entry.path();
            return true;
        }
    }
    return false;
}

// Rounds in which the holder held at least one file.
int RoundsHolding(const std::string& out) {
    int rounds = 0;
    const std::regex line("held ([0-9]+) files");
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
        if (std::stoi((*it)[1].str()) > 0) ++rounds;
    return rounds;
}

TEST(WineBriefHolds, SalvageTheToolAndUndoWaitOutAProgramThatHoldsEachFileForAMoment) {
    const char* tool = Variable("TANDRELS_CRASH_WINDOWS_EXE");
    const char* hub = Variable("TANDRELS_CRASH_WINDOWS_HUB");
    const char* holder = Variable("TANDRELS_CRASH_WINDOWS_HOLDER");
    const char* prefix = Variable("TANDRELS_CRASH_WINE_PREFIX");
    if (!tool || !hub || !holder || !prefix)
        GTEST_SKIP() << "no Windows build named (TANDRELS_CRASH_WINDOWS_EXE, _HUB, _HOLDER, TANDRELS_CRASH_WINE_PREFIX)";
    fs::path user;
    ASSERT_TRUE(WineUser(prefix, user)) << "no Wine user with a Documents folder in " << prefix;
    const fs::path documents = fs::canonical(user / "Documents");
    const std::string documentsShown = "C:\\users\\" + user.filename().string() + "\\Documents";
    const fs::path wineHub = documents / "Tandrels Local Hub", elsewhere = documents / "Salvage here";
    const std::map<std::string, std::string> wine{{"WINEPREFIX", prefix}};
    fs::remove_all(wineHub);
    fs::remove_all(elsewhere);

    const ProcessResult made = testsupport::RunProcess({testsupport::HubBinary(), "make-hub", wineHub.string(),
                                                        "--projects", "8", "--beta-every", "3", "--deleted", "--time",
                                                        testsupport::kOct4});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    testsupport::HubBefore before;
    std::string error;
    ASSERT_TRUE(testsupport::SnapshotHub(wineHub, before, error)) << error;
    const fs::path damaged = elsewhere / "Spot.kv2";
    testsupport::MakeProject(damaged, {"--name", "Spot", "--history", "60", "--history-bytes", "600"});
    const fs::path database = damaged / "git" / "odb.sqlite3";
    salvagetest::OverwritePages(database, 12, 2, salvagetest::PageSize(database), false);

    testsupport::ChildProcess holding({TANDRELS_WINE_RUN_PROGRAM, holder, documentsShown, "400", "400"}, wine);
    ASSERT_TRUE(holding.WaitFor(testsupport::ChildProcess::Stream::kOut, " files", std::chrono::minutes(1)))
        << holding.Out() << holding.Err();
    ASSERT_GT(RoundsHolding(holding.Out()), 0) << "the holder holds nothing: " << holding.Out();

    std::vector<std::string> problems;
    const auto run = [&](const char* what, const std::vector<std::string>& argv, const std::string& input) {
        std::vector<std::string> full{TANDRELS_WINE_RUN_PROGRAM};
        full.insert(full.end(), argv.begin(), argv.end());
        const ProcessResult result = testsupport::RunProcess(full, input, wine, std::chrono::minutes(5));
        if (result.exitStatus != 0)
            problems.push_back(std::string(what) + " ended with status " + std::to_string(result.exitStatus) + ":\n" +
                               result.out + result.err);
        return result;
    };

    run("salvage", {hub, "salvage", documentsShown + "\\Salvage here\\Spot.kv2"}, "");
    const auto unsound = testsupport::VerifyProblems(damaged);
    problems.insert(problems.end(), unsound.begin(), unsound.end());

    const ProcessResult recovered = run("the tool", {tool}, kAnswers);
    if (recovered.err.find("Recovered 8 Tandrels.") == std::string::npos)
        problems.push_back("the tool did not recover every project:\n" + recovered.err);
    const auto notHealed = testsupport::HealProblems(wineHub, before);
    problems.insert(problems.end(), notHealed.begin(), notHealed.end());

    const auto current = std::find_if(before.projects.begin(), before.projects.end(),
                                      [](const testsupport::ProjectBefore& p) { return !p.beta; });
    ASSERT_NE(current, before.projects.end());
    run("undo", {hub, "undo", documentsShown + "\\Tandrels Local Hub\\" + current->folder, "--was-current"}, "");
    if (!fs::exists(wineHub / current->folder / "sync.sqlite3") ||
        fs::exists(wineHub / current->folder / "pre_recovery_sync.sqlite3"))
        problems.push_back("undo did not give " + current->folder + " its sync state back");

    ASSERT_TRUE(holding.Kill()) << "the holder ended by itself: " << holding.Err();
    const int rounds = RoundsHolding(holding.Out());
    std::cout << "the holder held the files " << rounds << " times" << std::endl;
    EXPECT_GE(rounds, 2);
    EXPECT_EQ(problems, std::vector<std::string>()) << Joined(problems, "    ");
    if (problems.empty()) {
        fs::remove_all(wineHub);
        fs::remove_all(elsewhere);
    }
}

}  // namespace
