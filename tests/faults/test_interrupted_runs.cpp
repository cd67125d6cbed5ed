// What a run of the tool cut short at each step leaves, and what the next run
// makes of it. Each case makes the state with the tool's own steps, run in
// this process up to the step where the run stopped (a killed run leaves its
// branch value behind: the move is kept, not dropped), optionally adds what
// another program might have done meanwhile, then runs the real tool once and
// once more. The first run finishes (or puts back and recovers) the project
// exactly once, or leaves it as the rules give; the second changes nothing.
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "faults/FaultFixtures.h"
#include "krostorage/Git.h"
#include "lifted.h"
#include "localtime.h"
#include "projectfolder/Layout.h"
#include "rescue.h"

namespace {

namespace fs = std::filesystem;
using namespace faults;
using namespace testsupport;
using krocore::filesupport::Dir;

// Where the interrupted run stopped: after this step, before the next.
enum class Stop {
    ValueWritten,  // info file, commit and branch value written; nothing set aside
    SyncSetAside,  // "sync.sqlite3" renamed, "deleted" not yet
    BothSetAside,  // both renamed
    LockTaken,     // the value renamed into place as the branch's lock
    Moved,         // the branch moved; a beta folder not yet renamed
};

// What happened in the folder after the run stopped.
enum class Meanwhile {
    Nothing,
    ApplicationLock,  // another program holds "production.lock"
    ApplicationSave,  // an application saved on "production"
    CommitGone,       // the branch value names a commit the store no longer has
    OwnScratch,       // scratch files of the tool's whole-file writes, and one of another program
    SetAsideByHand,   // no interrupted run at all: set aside by someone else
};

enum class Result { Finished, RecoveredAfresh, LockLeftAlone, LeftAsItWas };

struct Case {
    const char* name;
    const char* folder;  // "A.kv2" or a beta "A.kv"
    Stop stop;
    Meanwhile meanwhile;
    Result result;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const char* const kForeignLock = "0123456789abcdef0123456789abcdef01234567\n";

fs::path GitDir(const fs::path& project) { return project / "git"; }
fs::path LockPath(const fs::path& project) { return GitDir(project) / "refs" / "heads" / "production.lock"; }

std::vector<fs::path> Values(const fs::path& project) {
    return krostorage::git::LeftBranchValues(GitDir(project), "production");
}

// The tool's own steps on `project`, in its order, up to `stop`.
void Interrupt(const fs::path& project, Stop stop) {
    using namespace tandrels;
    const Dir folder(project);
    krostorage::git::RepoPtr repo = krostorage::git::SQLite3OdbBackend::OpenRepository(Dir(GitDir(project)));
    boost::posix_time::ptime lastModified;
    Oxalin::dto::ProductionProperties properties;
    SessionSource source;
    ASSERT_TRUE(ReadSessionProperties(repo, lastModified, properties, source));
    const boost::posix_time::ptime recoveryTime = CurrentUTCSeconds();
    ASSERT_TRUE(WriteRecoveryInfoFile(folder, properties.name, recoveryTime, lastModified));
    PreparedSession prepared;
    ASSERT_TRUE(PrepareTandrelInfo(repo, properties, recoveryTime, lastModified, source, prepared));
    krostorage::git::PendingBranchMove move;
    ASSERT_TRUE(move.Prepare(repo, Branch::kProduction, prepared.commit, source.production));
    move.Keep();  // as a killed process leaves it
    if (stop >= Stop::SyncSetAside) fs::rename(project / "sync.sqlite3", project / "pre_recovery_sync.sqlite3");
    if (stop >= Stop::BothSetAside) fs::rename(project / "deleted", project / "pre_recovery_deleted");
    if (stop >= Stop::LockTaken) {
        ASSERT_EQ(Values(project).size(), 1u);
        fs::rename(Values(project)[0], LockPath(project));
    }
    if (stop >= Stop::Moved) fs::rename(LockPath(project), GitDir(project) / "refs" / "heads" / "production");
}

// A save of an application on "production", with the name it had.
void ApplicationSave(const fs::path& project) {
    using namespace tandrels;
    krostorage::git::RepoPtr repo = krostorage::git::SQLite3OdbBackend::OpenRepository(Dir(GitDir(project)));
    boost::posix_time::ptime lastModified;
    Oxalin::dto::ProductionProperties properties;
    SessionSource source;
    ASSERT_TRUE(ReadSessionProperties(repo, lastModified, properties, source));
    PreparedSession prepared;
    ASSERT_TRUE(PrepareSessionProperties(repo, properties, "an application save", source, prepared));
    // Moved as another program moves it, through libgit2's own lock: the
    // storage layer's move would take this test process's value file, which
    // stands for the killed run's.
    krostorage::git::Wrap<git_reference> moved;
    ASSERT_EQ(git_reference_create_matching(&moved.ptr, repo->ptr, "refs/heads/production",
                                            git_commit_id(prepared.commit->ptr), 1, &source.production.id, nullptr),
              0);
}

class InterruptedRun : public ::testing::TestWithParam<Case> {
protected:
    static std::optional<ScopedEnv> sZone;
    static void SetUpTestSuite() {
        sZone.emplace("TZ", "UTC");
        krostorage::git::Startup();
    }
    static void TearDownTestSuite() {
        krostorage::git::Shutdown();
        sZone.reset();
    }
};

std::optional<ScopedEnv> InterruptedRun::sZone;

TEST_P(InterruptedRun, TheNextRunFinishesItOnceOrLeavesWhatIsNotItsOwn) {
    const Case& c = GetParam();
    ToolHome home;
    const fs::path project = home.Hub() / c.folder;
    const bool beta = projectfolder::IsBetaFolderName(c.folder);
    MakeProject(project, {"--name", "Spot", "--time", kOct4, "--deleted", "--version-text", "{\"dataModel\":\"1.9\"}"});
    ProjectRecord before = RecordProject(project);

    if (c.meanwhile == Meanwhile::SetAsideByHand) {
        fs::rename(project / "sync.sqlite3", project / "pre_recovery_sync.sqlite3");
    } else {
        ASSERT_NO_FATAL_FAILURE(Interrupt(project, c.stop));
    }
    switch (c.meanwhile) {
        case Meanwhile::ApplicationLock: WriteFileBytes(LockPath(project), kForeignLock); break;
        case Meanwhile::ApplicationSave:
            ASSERT_NO_FATAL_FAILURE(ApplicationSave(project));
            before.store = ShowStore(project);  // the recovery must go on top of this save
            break;
        case Meanwhile::CommitGone:
            WriteFileBytes(Values(project).at(0), "1111111111111111111111111111111111111111\n");
            break;
        case Meanwhile::OwnScratch:
            WriteFileBytes(project / "recovery_info.txt.partial-99999", "half an info file");
            WriteFileBytes(project / "pre_recovery_version.partial-4242", "half a backup");
            WriteFileBytes(project / "notes.txt.partial-7", "another program's scratch");
            break;
        default: break;
    }
    const auto lockBefore = Exists(LockPath(project)) ? std::optional<std::string>(ReadFileBytes(LockPath(project)))
                                                      : std::nullopt;
    const auto snapshot = Snapshot(project);

    const ProcessResult first = home.Run(kRecoverAll);
    const fs::path renamed = home.Hub() / "A.kv2";
    const fs::path after = beta && Exists(renamed) ? renamed : project;
    const std::string shown = home.Shown(project);
    const std::string lockLine = "    Left alone (git/refs/heads/production.lock was not made by this tool and may be "
                                 "another program's) in " + shown + "\n";
    switch (c.result) {
        case Result::Finished:
            EXPECT_EQ(AfterBanner(first.err), kQuestions + "Finished an interrupted recovery of Spot\n" + Summary(1));
            EXPECT_EQ(ExpectConsistentState(after, before), Outcome::Recovered);
            break;
        case Result::RecoveredAfresh:
            EXPECT_EQ(AfterBanner(first.err), kQuestions + "Recovering: Spot\n" + Summary(1));
            EXPECT_EQ(ExpectConsistentState(after, before), Outcome::Recovered);
            break;
        case Result::LockLeftAlone:
            // The sync state is given back (the lock is not ours to take), and
            // the project waits for whoever holds the lock.
            EXPECT_EQ(AfterBanner(first.err),
                      kQuestions + lockLine + "Recovering: Spot\n" +
                          NotRecovered("the lock git/refs/heads/production.lock is held", shown) + Summary(0));
            EXPECT_EQ(ExpectConsistentState(after, before), Outcome::ToBeRecovered);
            EXPECT_TRUE(Exists(project / "deleted"));
            break;
        case Result::LeftAsItWas:
            EXPECT_EQ(AfterBanner(first.err), kQuestions + Summary(0));
            EXPECT_EQ(Snapshot(project), snapshot);
            break;
    }
    EXPECT_EQ(Exists(LockPath(after)) ? std::optional<std::string>(ReadFileBytes(LockPath(after))) : std::nullopt,
              c.meanwhile == Meanwhile::ApplicationLock ? lockBefore : std::nullopt)
        << "only another program's lock stays, byte for byte";
    if (c.result != Result::LeftAsItWas) {
        EXPECT_TRUE(Values(after).empty()) << "a branch value is left";
        for (const char* scratch : {"recovery_info.txt.partial-99999", "pre_recovery_version.partial-4242"})
            EXPECT_FALSE(Exists(after / scratch)) << scratch;
        if (c.meanwhile == Meanwhile::OwnScratch) {
            EXPECT_TRUE(Exists(after / "notes.txt.partial-7"));
        }
        if (beta) {
            EXPECT_EQ(Exists(renamed), c.result != Result::LockLeftAlone) << "the beta folder's name";
            if (Exists(renamed)) {
                EXPECT_EQ(ReadFileBytes(renamed / "version"), kCurrentVersionText);
            }
        }
    }
    ExpectFsck(after, home.Home() / "export");

    // Exactly once: a second run changes nothing.
    const auto settled = Snapshot(home.Hub());
    const ProcessResult second = home.Run(kRecoverAll);
    const std::string again = AfterBanner(second.err);
    if (c.result == Result::LockLeftAlone) {
        EXPECT_EQ(again, kQuestions + "Recovering: Spot\n" +
                             NotRecovered("the lock git/refs/heads/production.lock is held", shown) + Summary(0));
    } else {
        EXPECT_EQ(again, kQuestions + Summary(0));
        EXPECT_EQ(Snapshot(home.Hub()), settled);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, InterruptedRun,
    ::testing::Values(
        Case{"ValueLeftNothingSetAside", "A.kv2", Stop::ValueWritten, Meanwhile::Nothing, Result::RecoveredAfresh},
        Case{"SyncSetAsideDeletedNotYet", "A.kv2", Stop::SyncSetAside, Meanwhile::Nothing, Result::Finished},
        Case{"BothSetAside", "A.kv2", Stop::BothSetAside, Meanwhile::Nothing, Result::Finished},
        Case{"BetaSetAside", "A.kv", Stop::BothSetAside, Meanwhile::Nothing, Result::Finished},
        Case{"LockTakenWithOurValue", "A.kv2", Stop::LockTaken, Meanwhile::Nothing, Result::Finished},
        Case{"BetaMovedNotRenamed", "A.kv", Stop::Moved, Meanwhile::Nothing, Result::Finished},
        Case{"ApplicationLockIsLeftAlone", "A.kv2", Stop::BothSetAside, Meanwhile::ApplicationLock,
             Result::LockLeftAlone},
        Case{"ApplicationSavedSince", "A.kv2", Stop::BothSetAside, Meanwhile::ApplicationSave,
             Result::RecoveredAfresh},
        Case{"CommitRolledBack", "A.kv2", Stop::SyncSetAside, Meanwhile::CommitGone, Result::RecoveredAfresh},
        Case{"OwnScratchRemoved", "A.kv2", Stop::ValueWritten, Meanwhile::OwnScratch, Result::RecoveredAfresh},
        Case{"SetAsideByHandIsNotOurs", "A.kv2", Stop::ValueWritten, Meanwhile::SetAsideByHand,
             Result::LeftAsItWas}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
