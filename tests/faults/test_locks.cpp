// Locks held by others: an object database locked by another process for
// longer than the storage layer's busy timeout (5 s), one locked for a moment
// only, and a stale "production.lock" left by a crashed git writer.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "faults/FaultFixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace faults;
using namespace testsupport;

void MakeNamed(const fs::path& project, const std::string& name) {
    MakeProject(project, {"--name", name, "--time", kOct4, "--deleted", "--version-text", "{\"dataModel\":\"1.9\"}"});
}

// The commit or the branch's move could not be made: the sync state stays
// live, so the next run recovers the project.
// `mayLeave`: another program's entries that must stay.
void ExpectLeftToBeRecovered(const fs::path& project, const ProjectBefore& before,
                             const std::vector<std::string>& mayLeave = {}) {
    Expectation expect = Expectation::ToBeRecovered();
    expect.mayLeave = mayLeave;
    ExpectProject(project, before, expect);
    EXPECT_TRUE(Exists(project / "sync.sqlite3"));
    EXPECT_FALSE(Exists(project / "pre_recovery_sync.sqlite3"));
    EXPECT_TRUE(Exists(project / "deleted"));
    EXPECT_FALSE(Exists(project / "pre_recovery_deleted"));
}

TEST(Locks, DatabaseLockedBeyondTheBusyTimeoutFailsCleanly) {
    ToolHome home;
    const fs::path exclusive = home.Hub() / "1 exclusive.kv2";
    const fs::path writer = home.Hub() / "2 writer.kv2";
    const fs::path reader = home.Hub() / "3 reader.kv2";
    const fs::path free = home.Hub() / "4 free.kv2";
    MakeNamed(exclusive, "Exclusive");
    MakeNamed(writer, "Writer");
    MakeNamed(reader, "Reader");
    MakeNamed(free, "Free");
    const ProjectBefore exclusiveBefore = RecordProject(exclusive);
    const ProjectBefore writerBefore = RecordProject(writer);
    const ProjectBefore readerBefore = RecordProject(reader);
    const ProjectBefore freeBefore = RecordProject(free);
    const auto exclusiveSnapshot = Snapshot(exclusive);

    // Nobody else may read: the store cannot even be opened.
    SQLiteLockHolder exclusiveLock(ObjectDatabase(exclusive), "BEGIN EXCLUSIVE");
    // Someone else is writing: the objects cannot be written.
    SQLiteLockHolder writerLock(ObjectDatabase(writer), "BEGIN IMMEDIATE");
    // Someone else is reading: the objects cannot be committed.
    SQLiteLockHolder readerLock(ObjectDatabase(reader), "BEGIN; SELECT count(*) FROM objects");
    ASSERT_TRUE(exclusiveLock.Held() && writerLock.Held() && readerLock.Held());

    const auto started = std::chrono::steady_clock::now();
    const ProcessResult result = home.Run(kRecoverAll);
    const auto waited = std::chrono::steady_clock::now() - started;
    exclusiveLock.Release();
    writerLock.Release();
    readerLock.Release();

    // Each gets the line that tells the user to close the applications.
    const auto held = [](const fs::path& project) {
        return NotRecovered("another program holds its store: close Framewright, Glowsmith, Logbinder and Castpress, "
                            "then run the tool again",
                            project.string());
    };
    EXPECT_EQ(AfterBanner(result.err), kQuestions + held(exclusive) + "Recovering: Writer\n" + held(writer) +
                                           "Recovering: Reader\n" + held(reader) + "Recovering: Free\n" + Summary(1));
    // Each of the two later locks was waited for before giving up.
    EXPECT_GE(waited, std::chrono::milliseconds(2 * 4500));

    EXPECT_EQ(Snapshot(exclusive), exclusiveSnapshot);
    ExpectLeftToBeRecovered(writer, writerBefore);
    ExpectLeftToBeRecovered(reader, readerBefore);
    // The commit comes first: nothing else was written into their folders.
    EXPECT_FALSE(Exists(writer / "recovery_info.txt"));
    EXPECT_FALSE(Exists(reader / "recovery_info.txt"));
    ExpectProject(free, freeBefore, Expectation::Recovered(false));
    for (const fs::path& project : {exclusive, writer, reader, free})
        ExpectFsck(project, home.Home() / ("export-" + project.filename().string()));

    // With the locks gone, the next run recovers every one of them.
    const testsupport::ProcessResult again = home.Run(kRecoverAll);
    EXPECT_EQ(AfterBanner(again.err),
              kQuestions + "Recovering: Exclusive\nRecovering: Writer\nRecovering: Reader\n" + Summary(3));
    for (const auto& [project, before] :
         {std::pair{exclusive, exclusiveBefore}, std::pair{writer, writerBefore}, std::pair{reader, readerBefore}}) {
        ExpectProject(project, before, Expectation::Recovered(false));
        ExpectFsck(project, home.Home() / ("export-again-" + project.filename().string()));
    }
}

TEST(Locks, LockReleasedWithinTheBusyTimeoutIsWaitedFor) {
    ToolHome home;
    const fs::path project = home.Hub() / "A.kv2";
    MakeNamed(project, "Briefly locked");
    const ProjectBefore before = RecordProject(project);
    SQLiteLockHolder lock(ObjectDatabase(project), "BEGIN EXCLUSIVE", 1500);
    ASSERT_TRUE(lock.Held());

    const ProcessResult result = home.Run(kRecoverAll);
    EXPECT_EQ(AfterBanner(result.err), kQuestions + "Recovering: Briefly locked\n" + Summary(1));
    ExpectProject(project, before, Expectation::Recovered(false));
    ExpectFsck(project, home.Home() / "export");
}

TEST(Locks, StaleProductionLockLeavesTheProjectToBeRecoveredAndStaysInPlace) {
    ToolHome home;
    const fs::path locked = home.Hub() / "A.kv2";
    const fs::path later = home.Hub() / "B.kv2";
    MakeNamed(locked, "Locked branch");
    MakeNamed(later, "Later");
    const fs::path lockFile = locked / "git" / "refs" / "heads" / "production.lock";
    const std::string lockBytes = "0123456789abcdef0123456789abcdef01234567\n";
    WriteFileBytes(lockFile, lockBytes);
    const ProjectBefore lockedBefore = RecordProject(locked);
    const ProjectBefore laterBefore = RecordProject(later);

    const ProcessResult result = home.Run(kRecoverAllAndUpgrade);
    EXPECT_EQ(AfterBanner(result.err),
              kQuestions + "Recovering: Locked branch\n" +
                  NotRecovered("the lock git/refs/heads/production.lock is held", locked.string()) +
                  "Recovering: Later\n" + Summary(1));
    // The branch cannot move, so the sync state is not set aside for a commit
    // that would never land.
    ExpectLeftToBeRecovered(locked, lockedBefore, {"production.lock"});
    EXPECT_EQ(ReadFileBytes(lockFile), lockBytes);
    ExpectProject(later, laterBefore, Expectation::Recovered());
    ExpectFsck(locked, home.Home() / "export-locked");
    ExpectFsck(later, home.Home() / "export-later");

    // Once whoever holds the lock lets it go, the next run recovers the project.
    std::filesystem::remove(lockFile);
    home.Run(kRecoverAllAndUpgrade);
    ExpectProject(locked, lockedBefore, Expectation::Recovered());
}

}  // namespace
