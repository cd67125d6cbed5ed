// Whole recoveries by the real binary over real stores: console text, folder
// names, file contents and the repositories afterwards.
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "projectfolder/Layout.h"
#include "support/ConsoleTexts.h"
#include "support/HubFixture.h"
#include "support/TestPlatform.h"
#include "support/TestSupport.h"
#include "support/ToolHome.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

time_t ParseUtc(const std::string& iso) { return static_cast<time_t>(ParseUtcSeconds(iso)); }

class RecoveryRun : public ::testing::Test {
protected:
    ToolHome home;
    const fs::path& hub = home.Hub();

    ProcessResult Run(const std::string& answers) { return home.Run(answers); }
    // The store carries the recovered name and description as one new commit above the old head.
    void ExpectRecoveredStore(const fs::path& project, const StoreState& before, const std::string& oldName) {
        const std::string oldDescription = PropertyString(before.properties, "description");
        const StoreState after = ShowStore(project);
        EXPECT_NE(after.production, before.production);
        EXPECT_EQ(after.parents, 1);
        EXPECT_EQ(after.parent, before.head);
        const std::regex messageForm(
            "Tandrels Recovery (\\(Recovered: (\\S+) \\((\\S+) UTC\\); Last modified time at recovery: \\S+ \\(\\S+ "
            "UTC\\)\\))");
        std::smatch m;
        ASSERT_TRUE(std::regex_match(after.message, m, messageForm)) << after.message;
        const std::string comment = m[1];
        EXPECT_EQ(PropertyString(after.properties, "name"), oldName + " (Recovered " + std::string(m[2]) + ")");
        EXPECT_EQ(PropertyString(after.properties, "description"),
                  oldDescription.empty() ? comment : oldDescription + " " + comment);
        ExpectFsck(project, home.Home() / ("export-" + project.filename().string()));
    }
};

}  // namespace

TEST_F(RecoveryRun, WorkedExampleTwoHoursAheadOfUtc) {
    home.SetTimeZone("XXX-2");
    const fs::path project = hub / "Spot A.kv2";
    MakeProject(project, {"--name", "Spot A", "--description", "Shots of the spot", "--time", kOct4, "--deleted",
                          "--version-text", "{\"dataModel\":\"1.9\"}"});
    const StoreState before = ShowStore(project);
    const time_t started = time(nullptr);
    const ProcessResult result = Run("no\nno\nno\nyes\n\n");
    const time_t finished = time(nullptr);

    EXPECT_EQ(AfterBanner(result.err),
              kQuestions + Question("Spot A", "2017-Oct-04 09:00:00") + "Recovering: Spot A\n" + Summary(1));

    const std::string info = ReadFileBytes(project / "recovery_info.txt");
    const std::regex infoForm(
        "Project: Spot A\n"
        "New project name: Spot A \\(Recovered (\\S+)\\)\n"
        "Folder before recovery: Spot A\\.kv2\n"
        "\\(Recovered: (\\S+) \\((\\S+) UTC\\); Last modified time at recovery: 2017-10-04T09:00:00 "
        "\\(2017-10-04T07:00:00 UTC\\)\\)\n"
        "Tandrels Recovery: 1\\.0\\.1");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(info, m, infoForm)) << info;
    EXPECT_EQ(m[1], m[2]);
    // Local recovery time is two hours after the UTC one, which is the time of the run.
    const time_t utc = ParseUtc(m[3]);
    EXPECT_EQ(ParseUtc(m[2]) - utc, 2 * 3600);
    EXPECT_GE(utc, started);
    EXPECT_LE(utc, finished);

    EXPECT_FALSE(Exists(project / "sync.sqlite3"));
    EXPECT_TRUE(Exists(project / "pre_recovery_sync.sqlite3"));
    EXPECT_FALSE(Exists(project / "deleted"));
    EXPECT_TRUE(Exists(project / "pre_recovery_deleted"));
    EXPECT_EQ(ReadFileBytes(project / "version"), "{\"dataModel\":\"1.9\"}");  // no upgrade asked
    EXPECT_FALSE(Exists(project / "pre_recovery_version"));
    ExpectRecoveredStore(project, before, "Spot A");
    EXPECT_EQ(PropertyString(before.properties, "description"), "Shots of the spot");
    const StoreState after = ShowStore(project);
    EXPECT_EQ(after.message, "Tandrels Recovery " + std::string(info.substr(info.find("(Recovered: "),
                                                                             info.rfind('\n') - info.find("(Recovered: "))));
}

TEST_F(RecoveryRun, RecoverAllOverAMixedHubAndThenNothingOnASecondRun) {
    MakeProject(hub / "A.kv2", {"--name", "Alpha", "--time", kOct4, "--deleted"});
    MakeProject(hub / "B.kv", {"--name", "Beta", "--time", kOct4, "--version-text", "{\"dataModel\":\"1.0\"}"});
    MakeProject(hub / "C.kv", {"--name", "Beta twin", "--time", kOct4});
    fs::create_directories(hub / "C.kv2");  // the upgrade's name is taken
    MakeProject(hub / "D.kv2", {"--name", "Done", "--time", kOct4});
    fs::rename(hub / "D.kv2" / "sync.sqlite3", hub / "D.kv2" / "pre_recovery_sync.sqlite3");
    fs::create_directories(hub / "E notes");
    MakeProject(hub / "F.KV", {"--name", "Upper", "--time", kOct4});
    const auto untouchedDone = Snapshot(hub / "D.kv2");
    const StoreState beforeA = ShowStore(hub / "A.kv2");
    const StoreState beforeB = ShowStore(hub / "B.kv");

    const ProcessResult first = Run("no\nyes\nyes\n\n");
    EXPECT_EQ(AfterBanner(first.err), kQuestions +
                                          "Recovering: Alpha\n"
                                          "Recovering: Beta\n"
                                          "Recovering: Beta twin\n"
                                          "    Not upgraded to a .kv2 folder (C.kv to C.kv2: File exists) in " +
                                          home.Shown(hub / "C.kv") + "\n" +
                                          "Recovering: Upper\n" +
                                          Summary(4));
    // The current folder, with the upgrade answer yes: version rewritten, old content kept.
    EXPECT_EQ(ReadFileBytes(hub / "A.kv2" / "version"), kCurrentVersionText);
    EXPECT_EQ(ReadFileBytes(hub / "A.kv2" / "pre_recovery_version"), "");
    EXPECT_TRUE(Exists(hub / "A.kv2" / "pre_recovery_deleted"));
    ExpectRecoveredStore(hub / "A.kv2", beforeA, "Alpha");
    // The beta folder went through the version write twice; the backup holds the original.
    EXPECT_FALSE(Exists(hub / "B.kv"));
    EXPECT_EQ(ReadFileBytes(hub / "B.kv2" / "version"), kCurrentVersionText);
    EXPECT_EQ(ReadFileBytes(hub / "B.kv2" / "pre_recovery_version"), "{\"dataModel\":\"1.0\"}");
    ExpectRecoveredStore(hub / "B.kv2", beforeB, "Beta");
    // The twin keeps its beta name: the rename never replaces the existing folder.
    EXPECT_TRUE(Exists(hub / "C.kv" / "pre_recovery_sync.sqlite3"));
    EXPECT_TRUE(fs::is_empty(hub / "C.kv2"));
    EXPECT_EQ(Snapshot(hub / "D.kv2"), untouchedDone);
    EXPECT_TRUE(fs::is_empty(hub / "E notes"));
    EXPECT_TRUE(Exists(hub / "F.KV" / "pre_recovery_sync.sqlite3"));  // upper case is not a beta extension

    const auto afterFirst = Snapshot(hub);
    const ProcessResult second = Run("no\nyes\nyes\n\n");
    EXPECT_EQ(AfterBanner(second.err), kQuestions + Summary(0));
    EXPECT_EQ(Snapshot(hub), afterFirst);
}

TEST_F(RecoveryRun, AskEachProjectWithYesNoAndQuit) {
    const char* names[] = {"P1.kv2", "P2.kv2", "P3.kv2", "P4.kv2", "P5.kv2"};
    for (const char* n : names) MakeProject(hub / n, {"--name", std::string("Name ") + n, "--time", kOct4});
    const auto untouched3 = Snapshot(hub / "P3.kv2");
    const auto untouched4 = Snapshot(hub / "P4.kv2");
    const auto untouched5 = Snapshot(hub / "P5.kv2");
    // P1 yes, P2 no, P3 yes, P4 quit.
    const ProcessResult result = Run("no\nno\nno\ny\nn\nokay\nquit\n\n");
    const std::string modified = "2017-Oct-04 07:00:00";
    EXPECT_EQ(AfterBanner(result.err), kQuestions + Question("Name P1.kv2", modified) + "Recovering: Name P1.kv2\n" +
                                           Question("Name P2.kv2", modified) + Question("Name P3.kv2", modified) +
                                           "Recovering: Name P3.kv2\n" + Question("Name P4.kv2", modified) +
                                           Summary(2));
    EXPECT_TRUE(Exists(hub / "P1.kv2" / "pre_recovery_sync.sqlite3"));
    EXPECT_TRUE(Exists(hub / "P2.kv2" / "sync.sqlite3"));
    EXPECT_FALSE(Exists(hub / "P2.kv2" / "recovery_info.txt"));
    EXPECT_TRUE(Exists(hub / "P3.kv2" / "pre_recovery_sync.sqlite3"));
    EXPECT_NE(Snapshot(hub / "P3.kv2"), untouched3);
    EXPECT_EQ(Snapshot(hub / "P4.kv2"), untouched4);
    EXPECT_EQ(Snapshot(hub / "P5.kv2"), untouched5);
}

TEST_F(RecoveryRun, ProjectsThatCannotBeRecoveredAreLeftAsTheyWere) {
    // Before 1970: the local-time conversion fails and the handler reports it.
    MakeProject(hub / "1 old.kv2", {"--name", "Old", "--time", "-86400"});
    // Properties that are not JSON.
    const fs::path broken = home.Home() / "broken.json";
    WriteFileBytes(broken, "{\"name\": \"Broken\"");
    MakeProject(hub / "2 broken.kv2", {"--properties-file", broken.string(), "--time", kOct4});
    // A sync database without any repository.
    fs::create_directories(hub / "3 no git.kv2");
    WriteFileBytes(hub / "3 no git.kv2" / "sync.sqlite3", "not really");
    MakeProject(hub / "4 fine.kv2", {"--name", "Fine", "--time", kOct4});
    const auto old = Snapshot(hub / "1 old.kv2");
    const auto bad = Snapshot(hub / "2 broken.kv2");
    const auto noGit = Snapshot(hub / "3 no git.kv2");

    const ProcessResult result = Run("no\nyes\nno\n\n");
    EXPECT_EQ(AfterBanner(result.err), kQuestions + "Caught an exception while working on " +
                                           home.Shown(hub / "1 old.kv2") +
                                           " : Cannot convert dates prior to Jan 1, 1970\n" +
                                           NotRecovered("the properties of HEAD are not JSON; tandrels-hub status tells more",
                                                        home.Shown(hub / "2 broken.kv2")) +
                                           "Recovering: Fine\n" +
                                           Summary(1));
    EXPECT_EQ(Snapshot(hub / "1 old.kv2"), old);
    EXPECT_EQ(Snapshot(hub / "2 broken.kv2"), bad);
    EXPECT_EQ(Snapshot(hub / "3 no git.kv2"), noGit);
    EXPECT_TRUE(Exists(hub / "4 fine.kv2" / "pre_recovery_sync.sqlite3"));
}

std::map<std::string, std::string> WithoutStore(std::map<std::string, std::string> snapshot) {
    snapshot.erase("git/odb.sqlite3");
    return snapshot;
}

TEST_F(RecoveryRun, UnwritableProjectStopsTheWalkBeforeAnythingIsRenamed) {
    MakeProject(hub / "A.kv2", {"--name", "First", "--time", kOct4});
    MakeProject(hub / "B.kv2", {"--name", "Blocked", "--time", kOct4, "--deleted"});
    MakeProject(hub / "C.kv2", {"--name", "Never reached", "--time", kOct4});
    // A folder where the info file belongs cannot be written over, also by root.
    fs::create_directories(hub / "B.kv2" / "recovery_info.txt");
    const auto blocked = Snapshot(hub / "B.kv2");
    const StoreState blockedStore = ShowStore(hub / "B.kv2");
    const auto later = Snapshot(hub / "C.kv2");

    const ProcessResult result = Run("no\nyes\nno\n\n");
    EXPECT_EQ(AfterBanner(result.err), kQuestions + "Recovering: First\nRecovering: Blocked\n" +
                                           "    Unable to write files in " + home.Shown(hub / "B.kv2") + "\n" +
                                           NotRecovered("recovery_info.txt: Is a directory", home.Shown(hub / "B.kv2")) +
                                           Summary(1));
    // The recovery commit went into the store first: objects nothing names.
    EXPECT_EQ(WithoutStore(Snapshot(hub / "B.kv2")), WithoutStore(blocked));
    EXPECT_EQ(ShowStore(hub / "B.kv2").production, blockedStore.production);
    EXPECT_EQ(Snapshot(hub / "C.kv2"), later);
}

TEST_F(RecoveryRun, ReadOnlyProjectFolder) {
    if (ToolUnderWine() || !ModesDenyAccess()) GTEST_SKIP() << "root, or Windows, writes into read-only folders";
    MakeProject(hub / "A.kv2", {"--name", "Locked", "--time", kOct4});
    fs::permissions(hub / "A.kv2", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
    const ProcessResult result = Run("no\nyes\nno\n\n");
    fs::permissions(hub / "A.kv2", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(AfterBanner(result.err), kQuestions + "Recovering: Locked\n    Unable to write files in " +
                                           home.Shown(hub / "A.kv2") + "\n" +
                                           NotRecovered("recovery_info.txt: Permission denied", home.Shown(hub / "A.kv2")) +
                                           Summary(0));
    EXPECT_TRUE(Exists(hub / "A.kv2" / "sync.sqlite3"));
}

TEST_F(RecoveryRun, BetaFolderIsUpgradedEvenWhenTheUpgradeAnswerIsNo) {
    MakeProject(hub / "Old.kv", {"--name", "Old beta", "--time", kOct4, "--version-text", "beta"});
    MakeProject(hub / "New.kv2", {"--name", "Current", "--time", kOct4, "--version-text", "current"});
    const ProcessResult result = Run("no\nyes\nno\n\n");
    EXPECT_EQ(AfterBanner(result.err), kQuestions + "Recovering: Current\nRecovering: Old beta\n" + Summary(2));
    EXPECT_EQ(ReadFileBytes(hub / "New.kv2" / "version"), "current");
    EXPECT_FALSE(Exists(hub / "New.kv2" / "pre_recovery_version"));
    EXPECT_FALSE(Exists(hub / "Old.kv"));
    EXPECT_EQ(ReadFileBytes(hub / "Old.kv2" / "version"), kCurrentVersionText);
    EXPECT_EQ(ReadFileBytes(hub / "Old.kv2" / "pre_recovery_version"), "beta");
}

// A beta folder whose ".kv2" name the file system refuses (here one byte
// past its 255): recovered, with the reason it keeps ".kv"; the next run
// tries again and says so again, but does not count it a second time.
TEST_F(RecoveryRun, ABetaFolderWhoseNewNameIsRefusedIsRecoveredAndSaysWhy) {
    if (ToolUnderWine()) GTEST_SKIP() << "Windows counts a name's length in UTF-16 units";
    const std::string name = std::string(252, 'L') + ".kv";
    const fs::path project = hub / name;
    MakeProject(project, {"--name", "Long", "--time", kOct4});
    const std::string refused = "    Not upgraded to a .kv2 folder (" + name + " to " + name + "2: File name too long) in " +
                                home.Shown(project) + "\n";
    const ProcessResult first = Run("no\nyes\nyes\n\n");
    EXPECT_EQ(AfterBanner(first.err), kQuestions + "Recovering: Long\n" + refused + Summary(1));
    EXPECT_TRUE(Exists(project / "pre_recovery_sync.sqlite3"));
    EXPECT_EQ(ReadFileBytes(project / "version"), kCurrentVersionText);
    const ProcessResult second = Run("no\nyes\nyes\n\n");
    EXPECT_EQ(AfterBanner(second.err), kQuestions + refused + Summary(0));
    const ProcessResult status = RunProcess({HubBinary(), "status", hub.string()}, "", home.Environment());
    EXPECT_NE(status.out.find("would be longer than a file system allows (256 bytes)"), std::string::npos) << status.out;
}

// A name that holds terminal control sequences cannot retitle, clear or
// rewrite the user's terminal: on the console every control character shows
// as \xHH, while the info file and the store keep the exact bytes.
TEST_F(RecoveryRun, ControlCharactersInNamesAreShownVisiblyOnTheConsoleOnly) {
    const std::string name = "Caf\xC3\xA9 \x1B]0;owned\x07\x1B[2J\rfake line\x7F\xC2\x9B" "end";
    const std::string shown = "Caf\xC3\xA9 \\x1b]0;owned\\x07\\x1b[2J\\x0dfake line\\x7f\\x9b" "end";
    const fs::path project = hub / "Odd.kv2";
    MakeProject(project, {"--name", name, "--time", kOct4});
    const StoreState before = ShowStore(project);
    const ProcessResult result = Run("no\nno\nno\nyes\n\n");
    EXPECT_EQ(AfterBanner(result.err),
              kQuestions + Question(shown, "2017-Oct-04 07:00:00") + "Recovering: " + shown + "\n" + Summary(1));
    EXPECT_EQ(ReadFileBytes(project / "recovery_info.txt").rfind("Project: " + name + "\n", 0), 0u);
    EXPECT_EQ(PropertyString(ShowStore(project).properties, "name").rfind(name + " (Recovered ", 0), 0u);
    ExpectRecoveredStore(project, before, name);
}

// A lone surrogate escape is JSON: a member that holds one is carried into the
// recovery commit as written, and a name that holds one is shown and stamped
// with U+FFFD in its place.
TEST_F(RecoveryRun, LoneSurrogateEscapesDoNotMakeAProjectUnrecoverable) {
    const fs::path document = home.Home() / "properties.json";
    WriteFileBytes(document, R"({"name":"Half \udc00 pair","description":"","extra":{"note":"\ud83d alone"}})");
    const fs::path project = hub / "Surrogate.kv2";
    MakeProject(project, {"--properties-file", document.string(), "--time", kOct4});
    const ProcessResult result = Run("no\nyes\nno\n\n");
    EXPECT_EQ(AfterBanner(result.err), kQuestions + "Recovering: Half \xEF\xBF\xBD pair\n" + Summary(1));
    const StoreState after = ShowStore(project);
    EXPECT_NE(after.properties.find(R"("extra":{"note":"\uD83D alone"})"), std::string::npos) << after.properties;
    EXPECT_EQ(PropertyString(after.properties, "name").rfind("Half \xEF\xBF\xBD pair (Recovered ", 0), 0u);
    ExpectFsck(project, home.Home() / "export");
}

// Names travel as UTF-8 on Linux and UTF-16 on Windows; either way they must
// arrive whole, and the walk must take the folders in the byte order of their
// UTF-8 names (which, for a name beyond U+FFFF, is not UTF-16 order).
TEST_F(RecoveryRun, NamesAndFoldersThatAreNotAscii) {
    home.SetTimeZone("XXX-2");
    const std::string betaName = "Café 日本 — ünï";
    const std::string fullWidth = "\xEF\xBC\xA1 wide";   // U+FF21: EF BC A1 in UTF-8, FF21 in UTF-16
    const std::string beyond = "\xF0\x9F\x98\x80 smile";  // U+1F600: F0 9F 98 80 in UTF-8, D83D DE00 in UTF-16
    MakeProject(hub / fs::u8path(betaName + ".kv"), {"--name", betaName, "--time", kOct4});
    MakeProject(hub / fs::u8path(beyond + ".kv2"), {"--name", beyond, "--time", kOct4});
    MakeProject(hub / fs::u8path(fullWidth + ".kv2"), {"--name", fullWidth, "--time", kOct4});
    const StoreState before = ShowStore(hub / fs::u8path(betaName + ".kv"));

    const ProcessResult result = Run("no\nno\nyes\ny\ny\ny\n\n");
    const std::string modified = "2017-Oct-04 09:00:00";
    EXPECT_EQ(AfterBanner(result.err), kQuestions + Question(betaName, modified) + "Recovering: " + betaName + "\n" +
                                           Question(fullWidth, modified) + "Recovering: " + fullWidth + "\n" +
                                           Question(beyond, modified) + "Recovering: " + beyond + "\n" + Summary(3));

    const fs::path upgraded = hub / fs::u8path(betaName + ".kv2");
    EXPECT_FALSE(Exists(hub / fs::u8path(betaName + ".kv")));
    const std::string info = ReadFileBytes(upgraded / "recovery_info.txt");
    EXPECT_EQ(info.substr(0, info.find('\n')), "Project: " + betaName);
    EXPECT_EQ(ReadFileBytes(upgraded / "version"), kCurrentVersionText);
    ExpectRecoveredStore(upgraded, before, betaName);
    EXPECT_TRUE(Exists(hub / fs::u8path(fullWidth + ".kv2") / "pre_recovery_sync.sqlite3"));
    EXPECT_TRUE(Exists(hub / fs::u8path(beyond + ".kv2") / "pre_recovery_sync.sqlite3"));
}

namespace {

// A store whose path is past SQLite's limit (512 bytes on Unix): `make`
// cannot make one there, and the tool cannot open one moved there; both say
// so in words rather than SQLite's "unable to open database file".
TEST(LongStorePath, MakeAndTheToolSayThePathIsTooLongForSQLite) {
    if (ToolUnderWine()) GTEST_SKIP() << "the Windows file layer has limits of its own";
    TempDir temp;
    fs::path home = temp.Path();
    while (home.string().size() < 480) home /= std::string(100, 'h');
    const fs::path hub = home / "Documents" / projectfolder::kHubFolderName, project = hub / "Spot.kv2";
    fs::create_directories(hub);
    const size_t bytes = (project / "git" / "odb.sqlite3").string().size();
    ASSERT_GT(bytes, 512u);
    const std::string words = ": the path of the store is longer than SQLite can open: " + std::to_string(bytes) + " bytes";

    const ProcessResult made = RunProcess({HubBinary(), "make", project.string(), "--time", kOct4});
    EXPECT_NE(made.exitStatus, 0);
    EXPECT_NE(made.err.find(words), std::string::npos) << made.err;

    MakeProject(temp.Path() / "Spot.kv2", {"--name", "Spot", "--time", kOct4});
    fs::remove_all(project);
    fs::rename(temp.Path() / "Spot.kv2", project);
    const ProcessResult run = RunProcess({RecoveryBinary()}, "no\nyes\nno\n\n",
                                         {{"HOME", home.string()}, {"XDG_DOCUMENTS_DIR", ""}, {"XDG_CONFIG_HOME", ""}});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.err.find("Caught an exception while working on " + project.string() + " : Cannot open the object database " +
                           (project / "git" / "odb.sqlite3").string() + words + "\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(Summary(0)), std::string::npos) << run.err;
}

}  // namespace
