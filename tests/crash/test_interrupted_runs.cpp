// What a run of the tool cut short at each step leaves, and what the next run
// makes of it. Each case kills the real tool (strace's fault injection) just
// before the rename that begins the next step, as a clean run of the same
// project recorded them, so the state is the one the tool itself leaves at
// that point (its branch value kept, as a killed process leaves it). Then it
// optionally adds what another program might have done meanwhile, and runs
// the tool once and once more. The first run finishes (or puts back and
// recovers) the project exactly once, or leaves it as the rules give; the
// second changes nothing.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crash/CleanRun.h"
#include "crash/Harness.h"
#include "crash/MutatingCalls.h"
#include "krostorage/Git.h"
#include "lifted.h"
#include "projectfolder/Layout.h"
#include "support/ConsoleTexts.h"
#include "support/Healed.h"
#include "support/HubFixture.h"
#include "support/TestSupport.h"
#include "support/ToolHome.h"

namespace {

namespace fs = std::filesystem;
using namespace testsupport;
using krocore::filesupport::Dir;

using crash::kRecoverAll;

// Where the interrupted run stopped: killed just before the rename that
// would have begun the next step.
enum class Stop {
    ValueWritten,  // info file, commit and branch value written; nothing set aside
    SyncSetAside,  // "sync.sqlite3" renamed, "deleted" not yet
    BothSetAside,  // both renamed
    LockTaken,     // the value renamed into place as the branch's lock
    Moved,         // the branch moved; a beta folder not yet renamed
};

// The rename the run is killed before, by the end of its new name.
const char* KilledBefore(Stop stop) {
    switch (stop) {
        case Stop::ValueWritten: return "/pre_recovery_sync.sqlite3";
        case Stop::SyncSetAside: return "/pre_recovery_deleted";
        case Stop::BothSetAside: return "/refs/heads/production.lock";
        case Stop::LockTaken: return "/refs/heads/production";
        case Stop::Moved: return ".kv2";
    }
    return "";
}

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
const char* const kOtherScratch = "notes.txt.partial-7";

fs::path GitDir(const fs::path& project) { return project / "git"; }
fs::path LockPath(const fs::path& project) { return GitDir(project) / "refs" / "heads" / "production.lock"; }

std::vector<fs::path> Values(const fs::path& project) {
    return krostorage::git::LeftBranchValues(GitDir(project), "production");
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
    static void SetUpTestSuite() {
        sZone.emplace("TZ", "UTC");
        krostorage::git::Startup();
    }
    static void TearDownTestSuite() {
        sRecorded.clear();
        sWork.reset();
        krostorage::git::Shutdown();
        sZone.reset();
    }

    // One clean run of a one-project hub with `folder`, recorded once for
    // every case of that folder.
    static void Recorded(const std::string& folder, const crash::CleanRun*& run) {
        auto found = sRecorded.find(folder);
        if (found == sRecorded.end()) {
            if (!sWork) sWork = std::make_unique<TempDir>();
            crash::CleanRun traced;
            const auto make = [&](const fs::path& hub, std::string&) {
                MakeProject(hub / folder, {"--name", "Spot", "--time", kOct4, "--deleted", "--version-text",
                                           "{\"dataModel\":\"1.9\"}"});
                return !::testing::Test::HasFailure();
            };
            ASSERT_NO_FATAL_FAILURE(crash::TraceCleanRun(sWork->Path() / folder, traced, make, kRecoverAll,
                                                         Expectation::Recovered(false)));
            found = sRecorded.emplace(folder, traced).first;
        }
        run = &found->second;
    }

    static std::optional<ScopedEnv> sZone;
    static std::unique_ptr<TempDir> sWork;
    static std::map<std::string, crash::CleanRun> sRecorded;
};

std::optional<ScopedEnv> InterruptedRun::sZone;
std::unique_ptr<TempDir> InterruptedRun::sWork;
std::map<std::string, crash::CleanRun> InterruptedRun::sRecorded;

TEST_P(InterruptedRun, TheNextRunFinishesItOnceOrLeavesWhatIsNotItsOwn) {
    const Case& c = GetParam();
    const crash::CleanRun* recorded = nullptr;
    ASSERT_NO_FATAL_FAILURE(Recorded(c.folder, recorded));
    ToolHome home;
    const fs::path project = home.Hub() / c.folder;
    const bool beta = projectfolder::IsBetaFolderName(c.folder);
    crash::CopyTree(crash::HubOf(recorded->templateHome) / c.folder, project);
    ProjectBefore before = recorded->before.projects.at(0);

    if (c.meanwhile == Meanwhile::SetAsideByHand) {
        fs::rename(project / "sync.sqlite3", project / "pre_recovery_sync.sqlite3");
    } else {
        const fs::path root = fs::canonical(crash::HubOf(recorded->recordHome));
        const crash::TracedCall* point = crash::FirstRenameTo(recorded->calls, root, KilledBefore(c.stop));
        ASSERT_NE(point, nullptr) << "the recorded run has no rename to a name ending in " << KilledBefore(c.stop);
        const ProcessResult killed =
            crash::RunKilledBefore(*point, {RecoveryBinary()}, home.Environment(), kRecoverAll);
        ASSERT_EQ(killed.exitStatus, 128 + 9)
            << "the run was not killed before " << crash::Described(*point, root) << ":\n" << killed.err;
    }
    switch (c.meanwhile) {
        case Meanwhile::ApplicationLock: WriteFileBytes(LockPath(project), kForeignLock); break;
        case Meanwhile::ApplicationSave:
            ASSERT_NO_FATAL_FAILURE(ApplicationSave(project));
            // The recovery must go on top of this save.
            before.store = ShowStore(project);
            break;
        case Meanwhile::CommitGone:
            ASSERT_EQ(Values(project).size(), 1u);
            WriteFileBytes(Values(project).at(0), "1111111111111111111111111111111111111111\n");
            break;
        case Meanwhile::OwnScratch:
            WriteFileBytes(project / "recovery_info.txt.partial-99999", "half an info file");
            WriteFileBytes(project / "pre_recovery_version.partial-4242", "half a backup");
            WriteFileBytes(project / kOtherScratch, "another program's scratch");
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
    // Another program's lock and scratch file are not the tool's to take.
    Expectation expect = Expectation::Recovered(false);
    if (c.meanwhile == Meanwhile::ApplicationLock) expect.mayLeave.push_back("production.lock");
    if (c.meanwhile == Meanwhile::OwnScratch) expect.mayLeave.push_back(kOtherScratch);
    switch (c.result) {
        case Result::Finished:
            EXPECT_EQ(AfterBanner(first.err), kQuestions + "Finished an interrupted recovery of Spot\n" + Summary(1));
            EXPECT_EQ(CheckProject(home.Hub(), before, expect).problems, std::vector<std::string>());
            break;
        case Result::RecoveredAfresh:
            EXPECT_EQ(AfterBanner(first.err), kQuestions + "Recovering: Spot\n" + Summary(1));
            EXPECT_EQ(CheckProject(home.Hub(), before, expect).problems, std::vector<std::string>());
            break;
        case Result::LockLeftAlone:
            // The sync state is given back (the lock is not ours to take), and
            // the project waits for whoever holds the lock.
            EXPECT_EQ(AfterBanner(first.err),
                      kQuestions + lockLine + "Recovering: Spot\n" +
                          NotRecovered("the lock git/refs/heads/production.lock is held", shown) + Summary(0));
            expect.allowed = {Found::ToBeRecovered};
            EXPECT_EQ(CheckProject(home.Hub(), before, expect).problems, std::vector<std::string>());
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
    if (c.meanwhile == Meanwhile::OwnScratch) {
        EXPECT_TRUE(Exists(after / kOtherScratch));
    }
    if (c.result != Result::LeftAsItWas && beta) {
        EXPECT_EQ(Exists(renamed), c.result != Result::LockLeftAlone) << "the beta folder's name";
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
