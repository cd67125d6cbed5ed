// One project folder through the rescue procedure, in this process, over
// stores made by tandrels-hub.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "console.h"
#include "krocore/filesupport/AtomicFile.h"
#include "krostorage/Git.h"
#include "rescue.h"
#include "versionFile.h"
#include "support/TestPlatform.h"
#include "support/ConsoleTexts.h"
#include "support/HubFixture.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using krocore::filesupport::Dir;
using namespace testsupport;

namespace {

// Each test gets a fresh folder and fresh streams, because gtest builds a new fixture object per
// test. The time zone and the git library are set up once for the whole suite.
class RescueFolder : public ::testing::Test {
protected:
    TempDir hub;
    std::istringstream in;
    std::ostringstream out;

    // The times are printed in the local zone: UTC for this suite, and the
    // zone as it was afterwards.
    static std::optional<ScopedEnv> sZone;
    static void SetUpTestSuite() {
        sZone.emplace("TZ", "UTC");
        krostorage::git::Startup();
    }
    // Undoes the set-up in reverse: git is shut down first, then the reset gives the earlier zone
    // back. The optional exists so that this happens here and not at program exit.
    static void TearDownTestSuite() {
        krostorage::git::Shutdown();
        sZone.reset();
    }
    void SetUp() override { tandrels::SetConsole(&in, &out); }
    // The console holds pointers to this object's streams, so they must be taken back before the
    // fixture is destroyed.
    void TearDown() override { tandrels::SetConsole(nullptr, nullptr); }

    // Returns 1 for a recovered folder, 0 for one skipped or declined, and -1 when the user quits
    // or the recovery fails.
    int Rescue(const fs::path& folder, bool ask, bool upgrade, const std::string& answers = "") {
        // Reading to the end of the answers leaves the end-of-file flag set, and str() does not
        // reset it. Without clear() the next run would see no input.
        in.clear();
        in.str(answers);
        // Emptied before each run, so a check on the output sees this run only.
        out.str("");
        return tandrels::RescueTandrel(ask, upgrade, Dir(folder));
    }
};

std::optional<ScopedEnv> RescueFolder::sZone;

}  // namespace

TEST_F(RescueFolder, ResultsAndConsoleForEachAnswer) {
    struct Case {
        const char* answers;
        int result;
        // Input that ends without an answer counts as "no" (0), while "q" gives -1, which differs
        // from merely declining this folder.
        bool recovered;
    } cases[] = {{"yes\n", 1, true}, {"no\n", 0, false}, {"q\n", -1, false}, {"", 0, false}};
    int index = 0;
    for (const Case& c : cases) {
        const fs::path project = hub.Path() / ("P" + std::to_string(index++) + ".kv2");
        MakeProject(project, {"--name", "It's", "--time", kOct4});
        const auto before = Snapshot(project);
        EXPECT_EQ(Rescue(project, true, false, c.answers), c.result) << c.answers;
        // The time in the question is right only because the suite runs in UTC. The name's
        // apostrophe has to come through unchanged, and only "yes" adds the second line.
        EXPECT_EQ(out.str(), Question("It's", "2017-Oct-04 07:00:00") + (c.recovered ? "Recovering: It's\n" : ""))
            << c.answers;
        if (c.recovered) {
            EXPECT_TRUE(fs::exists(project / "pre_recovery_sync.sqlite3"));
        } else {
            // Saying no or quitting must leave no trace in the folder, not even a scratch file.
            EXPECT_EQ(Snapshot(project), before) << c.answers;
        }
    }
}

TEST_F(RescueFolder, SkippedFoldersAreNotTouched) {
    const fs::path empty = hub.Path() / "empty";
    fs::create_directories(empty);
    // This folder has a live sync database and a set-aside one at once; setting aside again would
    // cost the older one, so it is skipped.
    const fs::path both = hub.Path() / "both.kv2";
    MakeProject(both, {"--name", "Both"});
    WriteFileBytes(both / "pre_recovery_sync.sqlite3", "older");
    const fs::path noGit = hub.Path() / "nogit.kv2";
    fs::create_directories(noGit);
    // A sync database without a git store is no project, so there is nothing to recover from.
    WriteFileBytes(noGit / "sync.sqlite3", "x");
    for (const fs::path& folder : {empty, both, noGit}) {
        const auto before = Snapshot(folder);
        // Run without asking and with the upgrade on, so no prompt can be what keeps the folder
        // unchanged.
        EXPECT_EQ(Rescue(folder, false, true), 0) << folder;
        EXPECT_EQ(out.str(), "") << folder;
        EXPECT_EQ(Snapshot(folder), before) << folder;
    }
}

// Whatever kind of entry holds the set-aside name, the sync state counts as set
// aside: the folder is skipped silently and left as it is.
TEST_F(RescueFolder, AnyEntryNamedLikeTheSetAsideSyncDatabaseMeansSetAside) {
    struct Case {
        const char* kind;
        std::function<void(const fs::path&)> make;
    };
    std::vector<Case> cases = {
        {"folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }},
    };
    if (testsupport::PlatformMakesSymlinks()) {
        // fs::exists follows links and answers false for this one, so the rescue has to look at
        // the entry itself to notice it.
        cases.push_back({"dangling link", [](const fs::path& p) { fs::create_symlink("nowhere", p); }});
        // The relative target resolves inside the project, so the set-aside name leads to the live
        // database itself.
        cases.push_back({"link to a file", [](const fs::path& p) { fs::create_symlink("sync.sqlite3", p); }});
    }
    // Opening a FIFO for reading normally waits for a writer, so a rescue that opened the entry
    // instead of looking at its kind would hang here.
    if (testsupport::PlatformHasFifos())
        cases.push_back({"FIFO", [](const fs::path& p) { ASSERT_TRUE(testsupport::MakeFifo(p)); }});
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const fs::path project = hub.Path() / ("P" + std::to_string(++n) + ".kv2");
        MakeProject(project, {"--name", "Held"});
        // Added to a finished project and before the snapshot, so this entry is the only reason to
        // skip the folder.
        c.make(project / "pre_recovery_sync.sqlite3");
        const auto before = testsupport::Snapshot(project);
        out.str("");
        EXPECT_EQ(Rescue(project, false, true), 0);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(testsupport::Snapshot(project), before);
    }
}

TEST_F(RescueFolder, BetaUpgradeKeepsTheFirstBackupAndRenamesOnlyExactKv) {
    struct Case {
        const char* folder;
        // Only the exact ending ".kv" is renamed. "C.KV" differs in case, "D.kvx" merely begins
        // with it, and "E" has no extension.
        const char* expectedName;
    } cases[] = {{"A.kv", "A.kv2"}, {"B.kv2", "B.kv2"}, {"C.KV", "C.KV"}, {"D.kvx", "D.kvx"}, {"E", "E"}};
    for (const Case& c : cases) {
        const fs::path project = hub.Path() / c.folder;
        MakeProject(project, {"--name", c.folder, "--version-text", "original"});
        EXPECT_EQ(Rescue(project, false, true), 1) << c.folder;
        const fs::path after = hub.Path() / c.expectedName;
        ASSERT_TRUE(fs::is_directory(after)) << c.folder;
        if (std::string(c.folder) != c.expectedName) {
            EXPECT_FALSE(fs::exists(project)) << c.folder;
        }
        // The upgrade does not depend on the name: the backup and the new version file are
        // expected in all five folders.
        EXPECT_EQ(ReadFileBytes(after / "pre_recovery_version"), "original") << c.folder;
        EXPECT_EQ(ReadFileBytes(after / "version"), kCurrentVersionText);
    }
}

TEST_F(RescueFolder, VersionBackupIsWholeOrAbsent) {
    // A zero byte follows the 19 bytes of JSON, so a copy that treated the content as a C string
    // would lose everything after them.
    const std::string original("{\"dataModel\":\"1.9\"}\0tail after a zero byte", 43);

    // Every byte of the old "version" reaches the backup.
    const fs::path whole = hub.Path() / "Whole.kv2";
    MakeProject(whole, {"--name", "Whole"});
    WriteFileBytes(whole / "version", original);
    EXPECT_EQ(Rescue(whole, false, true), 1);
    EXPECT_EQ(ReadFileBytes(whole / "pre_recovery_version"), original);
    EXPECT_EQ(ReadFileBytes(whole / "version"), kCurrentVersionText);
    // Scratch files have ".partial" in their names; a finished run must leave none behind.
    for (const auto& entry : fs::directory_iterator(whole))
        EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos) << entry.path();

    // A backup that cannot be written leaves no backup behind and "version"
    // as it was, so the next run still has the original to keep.
    const fs::path blocked = hub.Path() / "Blocked.kv2";
    MakeProject(blocked, {"--name", "Blocked"});
    WriteFileBytes(blocked / "version", original);
    // Puts a folder where the backup's scratch file has to go, so the backup fails before it gets
    // its real name. The folder has content, so a plain remove cannot clear it out of the way.
    const fs::path scratch = krocore::filesupport::ScratchPathFor(blocked / "pre_recovery_version");
    fs::create_directories(scratch / "in the way");
    EXPECT_EQ(Rescue(blocked, false, true), -1);
    EXPECT_EQ(out.str(), "Recovering: Blocked\n    Unable to upgrade data model in " + blocked.string() + "\n" +
                             NotRecovered("pre_recovery_version: File exists", blocked.string()));
    EXPECT_FALSE(fs::exists(blocked / "pre_recovery_version"));
    EXPECT_EQ(ReadFileBytes(blocked / "version"), original);
    // The failed upgrade must leave the sync database live, or the next run would skip the folder
    // as already set aside.
    EXPECT_TRUE(fs::exists(blocked / "sync.sqlite3"));

    fs::remove_all(scratch);
    // With the obstacle gone the same folder recovers, and the backup still gets the original
    // bytes because the failed run had not replaced "version".
    EXPECT_EQ(Rescue(blocked, false, true), 1);
    EXPECT_EQ(ReadFileBytes(blocked / "pre_recovery_version"), original);
    EXPECT_EQ(ReadFileBytes(blocked / "version"), kCurrentVersionText);
}

TEST_F(RescueFolder, UnreadableVersionIsNotReplaced) {
    if (!testsupport::ModesDenyAccess()) GTEST_SKIP() << "root reads any file (Windows has no such modes)";
    const fs::path project = hub.Path() / "Locked.kv2";
    MakeProject(project, {"--name", "Locked", "--version-text", "original"});
    fs::permissions(project / "version", fs::perms::none);
    EXPECT_EQ(Rescue(project, false, true), -1);
    // Reading rights come back before the check, since the test itself could not read the file
    // otherwise.
    fs::permissions(project / "version", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadFileBytes(project / "version"), "original");
    EXPECT_FALSE(fs::exists(project / "pre_recovery_version"));
}

// A version file of 4 GiB and more is backed up whole: sizes never wrap at 32
// bits. The file is sparse, so it costs no disk; its backup is not, so the
// test needs room for it.
TEST_F(RescueFolder, VersionBackupOfMoreThanFourGiBIsWhole) {
    // 4294967296 + 100 bytes: a size cut to 32 bits would be 100, and the backup would come out
    // far too short.
    const uint64_t kSize = (uint64_t{1} << 32) + 100;
    const std::string tail = "the last bytes of a very large version file";
    const fs::space_info space = fs::space(hub.Path());
    // Asks for the size of the backup plus 1 GiB to spare, about 5 GiB. The shift by 20 turns
    // bytes into MiB for the message.
    if (space.available < kSize + (uint64_t{1} << 30))
        GTEST_SKIP() << "needs 5 GiB free for the backup, " << (space.available >> 20) << " MiB available";
    const fs::path project = hub.Path() / "Large.kv2";
    fs::create_directories(project);
    {
        // The inner block closes the stream, so the text is on disk before the size is checked.
        std::ofstream version(project / "version", std::ios::binary);
        // Seeks so far that the 43 bytes of the tail end exactly at kSize; what lies before them
        // is never written and reads as zeros.
        version.seekp(static_cast<std::streamoff>(kSize - tail.size()));
        version << tail;
    }
    ASSERT_EQ(fs::file_size(project / "version"), kSize);

    // Called directly rather than through Rescue, so the folder needs a version file but no store.
    EXPECT_TRUE(tandrels::WriteUpgradedVersionFile(Dir(project)));
    EXPECT_EQ(out.str(), "");
    ASSERT_EQ(fs::file_size(project / "pre_recovery_version"), kSize);
    std::ifstream backup(project / "pre_recovery_version", std::ios::binary);
    // Compares only the last 43 bytes. Together with the size check that shows the copy reached
    // the end without reading 4 GiB back.
    backup.seekg(static_cast<std::streamoff>(kSize - tail.size()));
    std::string end(tail.size(), '\0');
    backup.read(&end[0], static_cast<std::streamsize>(end.size()));
    EXPECT_EQ(end, tail);
    EXPECT_EQ(ReadFileBytes(project / "version"), kCurrentVersionText);
}
