// The sample-hub tool, checked with the real git binary: a made store with
// history passes `git fsck --strict`, git reads the history, and a store
// survives export and import with the same object ids.
#include <algorithm>

#include "support/TestPlatform.h"
#include "support/HubFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testsupport::HubBinary;
using testsupport::Lines;
using testsupport::ProcessResult;
using testsupport::RunGit;
using testsupport::RunProcess;

namespace {

// Lists every object in the store, whether or not a ref reaches it, as "<id> <type>". Sorting
// makes two stores comparable whatever order git lists them in.
std::vector<std::string> SortedObjects(const fs::path& gitDir) {
    const ProcessResult listed =
        RunGit(gitDir, {"cat-file", "--batch-all-objects", "--batch-check=%(objectname) %(objecttype)"});
    EXPECT_EQ(listed.exitStatus, 0) << listed.err;
    std::vector<std::string> lines = Lines(listed.out);
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(HubTool, MadeHistoryPassesFsckAndReadsInGit) {
    // GTEST_SKIP returns from the test body, so nothing below is made or run on such a platform.
    if (!testsupport::CanRunUnixTools()) GTEST_SKIP() << "runs git or sqlite3, which a Windows program cannot wait for under Wine";
    testsupport::TempDir temp;
    const fs::path project = temp.Path() / "Project-00001.kv2";
    testsupport::MakeProject(project, {"--history", "50", "--time", "1500000000", "--name", "Fsck me"});
    const testsupport::StoreState state = testsupport::ShowStore(project);
    EXPECT_EQ(state.head, state.production);
    EXPECT_EQ(state.time, 1500000000);
    EXPECT_EQ(state.parents, 1);
    EXPECT_EQ(testsupport::PropertyString(state.properties, "name"), "Fsck me");

    const fs::path exported = temp.Path() / "exported.git";
    // This also fills the exported folder, which the git commands below read, so it has to come
    // before them.
    testsupport::ExpectFsck(project, exported);

    const ProcessResult log = RunGit(exported, {"log", "--format=%H %ct %s", "HEAD"});
    ASSERT_EQ(log.exitStatus, 0) << log.err;
    const std::vector<std::string> commits = Lines(log.out);
    // The 50 commits of history plus the final "Saved session" on top.
    ASSERT_EQ(commits.size(), 51u);
    EXPECT_EQ(commits.front(), state.head + " 1500000000 Saved session");
    // %H is 40 hex digits, so the first 40 characters are the id and, further down, substr(41)
    // skips the id and the space after it.
    EXPECT_EQ(commits[1].substr(0, 40), state.parent);
    // History commits lie one minute apart, counted back from --time: the oldest is at 1500000000
    // - 3000 = 1499997000.
    EXPECT_EQ(commits.back().substr(41), std::to_string(1500000000 - 50 * 60) + " Auto-save 1");
    const ProcessResult head = RunGit(exported, {"symbolic-ref", "HEAD"});
    // HEAD has to name the branch: a detached HEAD at the same commit would pass the log check
    // above but fail here.
    EXPECT_EQ(head.out, "refs/heads/production\n");
    // Each earlier commit changed the autosave blob, of the default 64 bytes.
    const ProcessResult size = RunGit(exported, {"cat-file", "-s", "HEAD~7:autosave"});
    EXPECT_EQ(size.out, "64\n");
    // HEAD~8 and HEAD~7 are neighbours well inside the generated history, so the diff shows what
    // one such commit changes.
    const ProcessResult diff = RunGit(exported, {"diff", "--name-only", "HEAD~8", "HEAD~7"});
    EXPECT_EQ(diff.out, "autosave\n");
}

TEST(HubTool, ImportOfAnExportKeepsEveryObjectId) {
    if (!testsupport::CanRunUnixTools()) GTEST_SKIP() << "runs git or sqlite3, which a Windows program cannot wait for under Wine";
    testsupport::TempDir temp;
    const fs::path project = temp.Path() / "a.kv2";
    // The project is made without sync state, so the sync.sqlite3 expected after the import must
    // come from the import itself.
    testsupport::MakeProject(project, {"--history", "5", "--history-bytes", "0", "--no-sync"});
    const fs::path first = temp.Path() / "first.git";
    ASSERT_EQ(RunProcess({HubBinary(), "export-git", project.string(), first.string()}).exitStatus, 0);

    const fs::path imported = temp.Path() / "b.kv2";
    const ProcessResult import = RunProcess({HubBinary(), "import-git", first.string(), imported.string()});
    ASSERT_EQ(import.exitStatus, 0) << import.err;
    EXPECT_TRUE(fs::exists(imported / "sync.sqlite3"));
    const fs::path second = temp.Path() / "second.git";
    ASSERT_EQ(RunProcess({HubBinary(), "export-git", imported.string(), second.string()}).exitStatus, 0);

    const std::vector<std::string> objects = SortedObjects(first);
    // With empty autosave blobs all six commits share one root tree; the
    // media tree and four blobs (properties, timeline, clip, autosave) complete it.
    EXPECT_EQ(objects.size(), 6u + 2 + 4);
    EXPECT_EQ(SortedObjects(second), objects);
    // Equal objects do not prove that the branches point at the same commits, so the refs and HEAD
    // are compared as well.
    EXPECT_EQ(RunGit(second, {"show-ref", "--head"}).out, RunGit(first, {"show-ref", "--head"}).out);
    const testsupport::StoreState a = testsupport::ShowStore(project), b = testsupport::ShowStore(imported);
    EXPECT_EQ(b.head, a.head);
    EXPECT_EQ(b.properties, a.properties);
}

TEST(HubTool, ProjectOptionsShapeTheFolder) {
    if (!testsupport::CanRunUnixTools()) GTEST_SKIP() << "runs git or sqlite3, which a Windows program cannot wait for under Wine";
    testsupport::TempDir temp;
    const fs::path propertiesFile = temp.Path() / "props.json";
    // The uneven spacing and the line break are deliberate: parsing this JSON and writing it out
    // again would change the bytes, and the comparison below would fail.
    const std::string exact = "{ \"name\" : \"Exact\",\n \"x\": [1, 2] }";
    testsupport::WriteFileBytes(propertiesFile, exact);
    const fs::path project = temp.Path() / "p.kv";
    testsupport::MakeProject(project, {"--properties-file", propertiesFile.string(), "--time", "-1", "--deleted",
                                       "--version-text", "{\"dataModel\":1}", "--no-sync"});
    const testsupport::StoreState state = testsupport::ShowStore(project);
    EXPECT_EQ(state.properties, exact);
    EXPECT_EQ(state.time, -1) << "times before 1970 are written as git reads them";
    // Without --history the save is a root commit, so it has no parent and the parent id is empty.
    EXPECT_EQ(state.parents, 0);
    EXPECT_EQ(state.parent, "");
    EXPECT_TRUE(fs::exists(project / "deleted"));
    EXPECT_EQ(testsupport::ReadFileBytes(project / "version"), "{\"dataModel\":1}");
    EXPECT_FALSE(fs::exists(project / "sync.sqlite3"));

    const fs::path hub = temp.Path() / "hub";
    const ProcessResult made = RunProcess({HubBinary(), "make-hub", hub.string(), "--projects", "3", "--beta-every", "2"});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(hub)) names.push_back(entry.path().filename().string());
    // directory_iterator gives entries in no set order.
    std::sort(names.begin(), names.end());
    // With --beta-every 2, only the second of three projects is a beta one, and it gets the ".kv"
    // ending instead of ".kv2".
    EXPECT_EQ(names, (std::vector<std::string>{"Project-00001.kv2", "Project-00002.kv", "Project-00003.kv2"}));
    EXPECT_EQ(testsupport::PropertyString(testsupport::ShowStore(hub / "Project-00002.kv").properties, "name"),
              "Project 00002");
    const fs::path sync = hub / "Project-00003.kv2" / "sync.sqlite3";
    const ProcessResult rows = RunProcess({testsupport::Sqlite3Program(), sync.string(), "SELECT count(*) FROM sync_state"});
    // make-hub was given no --no-sync, so its projects have a sync database, here with two rows.
    EXPECT_EQ(rows.out, "2\n") << rows.err;
}

// Status 2 with the usage text is for a command line that is wrong in itself; the next test covers
// status 1, for a well-formed command that fails at its work.
TEST(HubTool, BadArgumentsGiveUsageAndStatusTwo) {
    // The cases cover a missing or unknown command, missing or surplus operands, an option without
    // its value, bad numbers, an unknown or repeated option, and options that belong to another
    // command. A negative --history is refused, while a negative --time is valid, as the test
    // above shows.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate", "x"},
        {"make"},
        {"make", "a", "b"},
        {"make", "p", "--history"},
        {"make", "p", "--history", "many"},
        {"make", "p", "--history", "-3"},
        {"make", "p", "--time", "12x"},
        {"make", "p", "--bogus"},
        {"make", "p", "--deleted", "--deleted"},
        {"show", "p", "--name", "x"},
        {"make-hub", "h"},
        {"export-git", "p"},
        {"import-git", "g", "p", "--history", "2"},
    };
    // Each case is copied because the program's path is put in front of it. The text for failure
    // messages is built before that, so it holds only the arguments.
    for (std::vector<std::string> args : cases) {
        std::string shown;
        for (const auto& a : args) shown += " " + a;
        args.insert(args.begin(), HubBinary());
        const ProcessResult result = RunProcess(args);
        EXPECT_EQ(result.exitStatus, 2) << shown;
        EXPECT_NE(result.err.find("usage: tandrels-hub"), std::string::npos) << shown;
        EXPECT_TRUE(result.out.empty()) << shown;
    }
}

TEST(HubTool, FailuresGiveAMessageAndStatusOne) {
    testsupport::TempDir temp;
    const fs::path project = temp.Path() / "p.kv2";
    // The store has to exist beforehand: the second case fails because of it, and the third
    // exports it onto itself.
    testsupport::MakeProject(project);
    const std::vector<std::vector<std::string>> cases = {
        {"show", (temp.Path() / "nothing-here").string()},
        {"make", project.string()},  // already holds a store
        {"export-git", project.string(), project.string()},  // not an empty folder
        {"import-git", (temp.Path() / "no-repo").string(), (temp.Path() / "q").string()},
        {"make", (temp.Path() / "r").string(), "--properties-file", (temp.Path() / "missing.json").string()},
    };
    for (std::vector<std::string> args : cases) {
        // This must be a copy taken before the insert, after which args[0] is the program's path.
        const std::string shown = args[0];
        args.insert(args.begin(), HubBinary());
        const ProcessResult result = RunProcess(args);
        EXPECT_EQ(result.exitStatus, 1) << shown << ": " << result.err;
        EXPECT_NE(result.err.find("tandrels-hub: "), std::string::npos) << shown;
        // The usage text would wrongly suggest a mistake in the arguments, so only the
        // "tandrels-hub: " message may appear.
        EXPECT_EQ(result.err.find("usage:"), std::string::npos) << shown;
    }
}

}  // namespace
