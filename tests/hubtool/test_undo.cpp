// `tandrels-hub undo`: a recovery made by the real tool taken back so that
// the folder is as it was (every file outside "git" byte for byte,
// "production" at the old head, the store passing git fsck) and the tool
// recovers it again; a folder stuck by a killed run; each refusal, with
// nothing changed; and an undo killed at every step and run again.
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "hubtool/SupportFixture.h"
#include "support/ChildProcess.h"
#include "support/TestPlatform.h"

namespace {

using namespace hubtool;
using testsupport::Exists;
using testsupport::kOct4;
using testsupport::MakeProject;
using testsupport::ProcessResult;
using testsupport::PropertyString;
using testsupport::ShowStore;
using testsupport::StoreState;

int RecoveryMarks(const std::string& name) {
    int marks = 0;
    for (size_t at = name.find("(Recovered "); at != std::string::npos; at = name.find("(Recovered ", at + 1)) ++marks;
    return marks;
}

// The project as it was before the recovery, to compare with after the undo.
struct Before {
    std::map<std::string, std::string> files;
    StoreState store;
};

Before Record(const fs::path& project) { return {FilesOutsideGit(project), ShowStore(project)}; }

// The folder is exactly as it was, and its store whole.
void ExpectAsBefore(const fs::path& project, const Before& before, const fs::path& exportDir) {
    EXPECT_EQ(FilesOutsideGit(project), before.files);
    const StoreState now = ShowStore(project);
    EXPECT_EQ(now.production, before.store.production);
    EXPECT_EQ(now.head, before.store.head);
    EXPECT_EQ(now.properties, before.store.properties);
    testsupport::ExpectFsck(project, exportDir);
}

// The tool recovers it once more: one commit above the old head, one mark.
void ExpectRecoveredAgain(const ToolHome& home, const fs::path& recovered, const Before& before) {
    home.Run(kRecoverAll);
    const StoreState after = ShowStore(recovered);
    EXPECT_NE(after.production, before.store.production);
    EXPECT_EQ(after.parent, before.store.production);
    EXPECT_EQ(RecoveryMarks(PropertyString(after.properties, "name")), 1) << after.properties;
    EXPECT_FALSE(Exists(recovered / "sync.sqlite3"));
}

std::string StateOf(const ToolHome& home, const fs::path& project) {
    const ProcessResult status = RunHub(home, {"status", home.Hub().string()});
    for (const std::string& line : testsupport::Lines(status.out))
        if (line.rfind(project.filename().string() + ": ", 0) == 0)
            return line.substr(project.filename().string().size() + 2, line.find(',') - project.filename().string().size() - 2);
    return "(no line for " + project.filename().string() + ")";
}

TEST(Undo, TakesARecoveryBackSoThatTheToolRecoversTheFolderAgain) {
    struct Case {
        const char* folder;
        const char* recoveredFolder;
        std::vector<std::string> make;
        const char* answers;
        std::vector<std::string> undoOptions;
    };
    const std::vector<Case> cases = {
        {"Current.kv2", "Current.kv2", {"--deleted", "--version-text", "{\"dataModel\":\"2.0\"}"}, kRecoverAllAndUpgrade, {}},
        {"Plain.kv2", "Plain.kv2", {"--version-text", "{\"dataModel\":\"2.0\"}"}, kRecoverAll, {}},
        {"Beta.kv", "Beta.kv2", {"--deleted"}, kRecoverAll, {"--was-beta"}},
        {"BetaUpgrade.kv", "BetaUpgrade.kv2", {}, kRecoverAllAndUpgrade, {"--was-beta"}},
        // The recovery's record tells what the folder was: no option needed,
        // and a beta folder that had a version file gets its ".kv" name back.
        {"BetaRecorded.kv", "BetaRecorded.kv2", {}, kRecoverAll, {}},
        {"BetaWithVersion.kv", "BetaWithVersion.kv2", {"--version-text", "{\"dataModel\":\"1.0\"}"},
         kRecoverAllAndUpgrade, {}},
        {"NoVersion.kv2", "NoVersion.kv2", {}, kRecoverAllAndUpgrade, {}},
        // Support's word is checked against the record, where there is one.
        {"NoVersionSaid.kv2", "NoVersionSaid.kv2", {}, kRecoverAllAndUpgrade, {"--was-current"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        ToolHome home;
        const fs::path project = home.Hub() / c.folder, recovered = home.Hub() / c.recoveredFolder;
        std::vector<std::string> make = c.make;
        make.insert(make.end(), {"--name", c.folder, "--time", kOct4});
        MakeProject(project, make);
        const Before before = Record(project);
        home.Run(c.answers);
        ASSERT_TRUE(Exists(recovered / "pre_recovery_sync.sqlite3"));
        ASSERT_NE(ShowStore(recovered).production, before.store.production);

        std::vector<std::string> undo{"undo", recovered.string()};
        undo.insert(undo.end(), c.undoOptions.begin(), c.undoOptions.end());
        if (project != recovered) {
            const ProcessResult status = RunHub(home, {"status", home.Hub().string()});
            EXPECT_NE(status.out.find(std::string(c.recoveredFolder) + ": upgraded"), std::string::npos) << status.out;
            EXPECT_NE(status.out.find(std::string("upgraded from the beta folder ") + c.folder), std::string::npos)
                << status.out;
        }
        const ProcessResult result = RunHub(home, undo);
        ASSERT_EQ(result.exitStatus, 0) << result.out << result.err;
        EXPECT_EQ(result.err, "");
        ASSERT_TRUE(Exists(project)) << result.out;
        if (project != recovered) {
            EXPECT_FALSE(Exists(recovered));
        }
        ExpectAsBefore(project, before, home.Home() / "export");
        // What the recovery wrote is kept, never deleted.
        EXPECT_TRUE(Exists(project / "undone_recovery_info.txt"));
        EXPECT_EQ(StateOf(home, project), "to be recovered");
        ExpectRecoveredAgain(home, recovered, before);
    }
}

TEST(Undo, DryRunPrintsTheStepsAndChangesNothing) {
    ToolHome home;
    const fs::path project = home.Hub() / "Beta.kv";
    MakeProject(project, {"--deleted", "--time", kOct4});
    home.Run(kRecoverAll);
    const fs::path recovered = home.Hub() / "Beta.kv2";
    const auto before = TreeDigest(home.Hub());
    const ProcessResult result = RunHub(home, {"undo", recovered.string(), "--dry-run", "--was-beta"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<std::string> lines = testsupport::Lines(result.out);
    ASSERT_EQ(lines.size(), 8u) << result.out;
    EXPECT_EQ(lines[0].rfind("would move production from the recovery commit ", 0), 0u);
    EXPECT_EQ(lines[1], "would rename the folder Beta.kv2 back to Beta.kv (it was a beta folder)");
    EXPECT_EQ(lines[2], "would rename recovery_info.txt to undone_recovery_info.txt");
    EXPECT_EQ(lines[3], "would rename version to undone_version (the version the recovery wrote)");
    EXPECT_EQ(lines[4],
              "would rename pre_recovery_version to undone_pre_recovery_version (it is empty: there was no version "
              "file before)");
    EXPECT_EQ(lines[5], "would rename pre_recovery_deleted to deleted");
    EXPECT_EQ(lines[6], "would rename pre_recovery_sync.sqlite3 to sync.sqlite3");
    EXPECT_EQ(lines[7], "dry run: nothing was changed");
    EXPECT_EQ(TreeDigest(home.Hub()), before);
}

unsigned Seed() {
    const char* text = std::getenv("TANDRELS_CRASH_SEED");
    return text && *text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : 20171005u;
}

// Runs of the tool over a hub, each killed at a random moment just after it
// set a project's sync database aside, until one leaves a folder set aside
// without its commit. status calls it interrupted (not stuck), undo refuses
// while the killed run's branch lock is there, and the next run of the tool
// finishes the recovery: once, on top of the old head.
TEST(Undo, AFolderAKilledRunSetAsideIsInterruptedAndTheNextRunFinishesIt) {
    const unsigned seed = Seed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    ToolHome home;
    const int kProjects = 40;
    const ProcessResult made = testsupport::RunProcess(
        {testsupport::HubBinary(), "make-hub", home.Hub().string(), "--projects", std::to_string(kProjects), "--deleted",
         "--time", kOct4, "--version-text", "{\"dataModel\":\"2.0\"}"});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    std::vector<fs::path> projects;
    std::vector<Before> before;
    for (const auto& entry : fs::directory_iterator(home.Hub())) projects.push_back(entry.path());
    for (const fs::path& project : projects) before.push_back(Record(project));

    auto stuckOne = [&]() -> int {
        for (size_t i = 0; i < projects.size(); ++i)
            if (Exists(projects[i] / "pre_recovery_sync.sqlite3") &&
                ShowStore(projects[i]).production == before[i].store.production)
                return static_cast<int>(i);
        return -1;
    };
    int stuck = -1;
    std::uniform_int_distribution<int> delay(0, 200);
    for (int run = 0; run < kProjects && stuck < 0; ++run) {
        ChangeWatch watch(home.Hub());
        testsupport::ChildProcess tool({testsupport::RecoveryBinary()}, home.Environment(), kRecoverAll);
        // Killed right after a project's sync database was set aside, while
        // its branch move may still be ahead.
        if (!watch.WaitForEntry("pre_recovery_sync.sqlite3", std::chrono::seconds(20))) break;
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        tool.Kill();
        stuck = stuckOne();
    }
    ASSERT_GE(stuck, 0) << "no killed run left a folder set aside without its commit";
    const fs::path project = projects[static_cast<size_t>(stuck)];
    SCOPED_TRACE(project.string());
    EXPECT_EQ(StateOf(home, project), "interrupted");
    const fs::path lock = project / "git" / "refs" / "heads" / "production.lock";
    if (Exists(lock)) {
        // Killed while it held the branch's lock: undo does not take a lock
        // it did not make, so it says so and leaves the folder alone (the
        // next run of the tool knows the lock for its own and finishes).
        const auto digest = TreeDigest(project);
        const ProcessResult refused = RunHub(home, {"undo", project.string()});
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_NE(refused.err.find("production.lock is there"), std::string::npos) << refused.err;
        EXPECT_EQ(TreeDigest(project), digest);
    }

    // No folder of this hub is a beta folder, so the name stays.
    ExpectRecoveredAgain(home, project, before[static_cast<size_t>(stuck)]);
    EXPECT_EQ(StateOf(home, project), "recovered");
}

TEST(Undo, RefusesWhenUndoingWouldLoseOrReplaceSomething) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& hub, const fs::path& recovered)> prepare;
        bool recover;  // recovered by the tool first
        std::string refusal;
        bool sayBeta = true;  // support passes --was-beta
    };
    const std::vector<Case> cases = {
        {"saves after the recovery",
         [](const fs::path&, const fs::path& p) { SaveOnProduction(p, "saved after the recovery"); }, true,
         "production has moved past the recovery commit: 1 commit(s) were saved after it"},
        {"sync.sqlite3 taken", [](const fs::path&, const fs::path& p) { testsupport::WriteFileBytes(p / "sync.sqlite3", "new"); },
         true, "sync.sqlite3 is already there beside pre_recovery_sync.sqlite3"},
        {"deleted taken", [](const fs::path&, const fs::path& p) { testsupport::WriteFileBytes(p / "deleted", "new"); }, true,
         "deleted is already there beside pre_recovery_deleted"},
        {"beta name taken", [](const fs::path& hub, const fs::path&) { fs::create_directory(hub / "Project.kv"); }, true,
         "Project.kv is already there; the folder cannot get its beta name back"},
        {"never recovered", [](const fs::path&, const fs::path&) {}, false, "it was never recovered"},
        {"set-aside name a link",
         [](const fs::path&, const fs::path& p) {
             fs::remove(p / "sync.sqlite3");
             fs::create_symlink("sync.sqlite3", p / "pre_recovery_sync.sqlite3");
         },
         false, "pre_recovery_sync.sqlite3 is a symbolic link, not a file a recovery makes"},
        // Entries of the store that undo reads: refused at once by their kind,
        // never opened (a FIFO would keep undo waiting for ever).
        {"branch lock a FIFO",
         [](const fs::path&, const fs::path& p) {
             ASSERT_TRUE(testsupport::MakeFifo(p / "git" / "refs" / "heads" / "production.lock"));
         },
         true, "git/refs/heads/production.lock is neither a file nor a folder, not a file git or the tool makes"},
        {"branch lock a folder",
         [](const fs::path&, const fs::path& p) { fs::create_directory(p / "git" / "refs" / "heads" / "production.lock"); },
         true, "git/refs/heads/production.lock is a folder"},
        {"branch lock a link",
         [](const fs::path&, const fs::path& p) {
             fs::create_symlink("production", p / "git" / "refs" / "heads" / "production.lock");
         },
         true, "git/refs/heads/production.lock is a symbolic link"},
        // Recovered by a version of the tool that kept no record of the
        // folder's name, with an empty backup: a beta folder, or a current one
        // that had no version file. Undo does not guess which name it had.
        {"beta or not unknown",
         [](const fs::path&, const fs::path& p) {
             std::string info = testsupport::ReadFileBytes(p / "recovery_info.txt");
             const size_t at = info.find("Folder before recovery: ");
             ASSERT_NE(at, std::string::npos);
             info.erase(at, info.find('\n', at) + 1 - at);
             testsupport::WriteFileBytes(p / "recovery_info.txt", info);
         },
         true, "cannot tell whether Project.kv2 was a beta folder", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToolHome home;
        // Recovered as a beta folder with the upgrade: every kind of step.
        const fs::path made = home.Hub() / (c.recover ? "Project.kv" : "Project.kv2");
        MakeProject(made, {"--deleted", "--time", kOct4});
        if (c.recover) home.Run(kRecoverAllAndUpgrade);
        const fs::path project = home.Hub() / "Project.kv2";
        c.prepare(home.Hub(), project);
        const auto before = TreeDigest(home.Hub());
        const std::string production = ShowStore(project).production;
        std::vector<std::string> undo{"undo", project.string()};
        if (c.sayBeta) undo.push_back("--was-beta");
        const ProcessResult result = RunHub(home, undo);
        EXPECT_EQ(result.exitStatus, 1) << result.out;
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(c.refusal), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("nothing was changed"), std::string::npos) << result.err;
        EXPECT_EQ(TreeDigest(home.Hub()), before);
        EXPECT_EQ(ShowStore(project).production, production);
    }
}

// Killed after each step has been announced (and so while it is done, or
// just after), at a random moment within it, then run again to its end.
TEST(Undo, KilledAtEveryStepFinishesWhenRunAgain) {
    const unsigned seed = Seed();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> micros(0, 400);
    const size_t kSteps = 7;  // as the dry run of a beta folder lists them
    for (size_t killAfter = 1; killAfter <= kSteps; ++killAfter) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("killed after line " + std::to_string(killAfter) + ", round " + std::to_string(round) +
                         ", seed " + std::to_string(seed));
            ToolHome home;
            const fs::path project = home.Hub() / "Project.kv", recovered = home.Hub() / "Project.kv2";
            MakeProject(project, {"--deleted", "--time", kOct4});
            const Before before = Record(project);
            home.Run(kRecoverAllAndUpgrade);
            {
                // The steps as the dry run names them; the run itself prints
                // each one before it does it.
                const std::vector<std::string> steps =
                    testsupport::Lines(RunHub(home, {"undo", recovered.string(), "--dry-run", "--was-beta"}).out);
                ASSERT_EQ(steps.size(), kSteps + 1);
                testsupport::ChildProcess undo({testsupport::HubBinary(), "undo", recovered.string(), "--was-beta"},
                                               home.Environment());
                undo.WaitFor(testsupport::ChildProcess::Stream::kOut, steps[killAfter - 1].substr(6) + "\n",
                             std::chrono::seconds(20));
                std::this_thread::sleep_for(std::chrono::microseconds(micros(random)));
                undo.Kill();
            }
            // Given the folder's old name, as support would type it again.
            ProcessResult again = RunHub(home, {"undo", recovered.string(), "--was-beta"});
            const fs::path lock = recovered / "git" / "refs" / "heads" / "production.lock";
            if (again.err.find("production.lock is there") != std::string::npos) {
                // Killed after the branch's lock was made and before its new
                // value was in it: nothing tells whose it is, so support
                // removes it, as the refusal says.
                EXPECT_EQ(testsupport::ReadFileBytes(lock), "");
                fs::remove(lock);
                again = RunHub(home, {"undo", recovered.string(), "--was-beta"});
            }
            const bool finished = again.exitStatus == 0 ||
                                  (again.exitStatus == 1 && again.err.find("it was never recovered") != std::string::npos);
            EXPECT_TRUE(finished) << again.out << again.err;
            ExpectAsBefore(project, before, home.Home() / "export");
            ExpectRecoveredAgain(home, recovered, before);
        }
    }
}

}  // namespace

namespace {

// While a run of the tool holds the hub (here it waits at its first
// question), status calls a folder set aside without its commit a recovery in
// progress, and undo and salvage refuse, changing nothing. Once the run is gone, both
// see the folder as it is.
// A mistyped folder name: each command says there is no such folder, and no
// lock file is made in the folder it would have been in.
TEST(Undo, AFolderThatIsNotThereIsRefusedAndNoLockFileIsMadeBesideIt) {
    ToolHome home;
    const fs::path elsewhere = home.Home() / "elsewhere";
    fs::create_directories(elsewhere);
    for (const char* command : {"undo", "salvage"}) {
        SCOPED_TRACE(command);
        const ProcessResult refused = RunHub(home, {command, (elsewhere / "Typo.kv2").string()});
        EXPECT_EQ(refused.exitStatus, 1) << refused.out << refused.err;
        EXPECT_NE(refused.err.find("Typo.kv2"), std::string::npos) << refused.err;
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
}

TEST(Undo, RefusedWithSalvageWhileARecoveryRunsAndStatusSaysSo) {
    ToolHome home;
    const fs::path project = home.Hub() / "Aside.kv2";
    MakeProject(project, {"--deleted", "--time", kOct4});
    fs::rename(project / "sync.sqlite3", project / "pre_recovery_sync.sqlite3");
    const auto digest = TreeDigest(home.Hub());

    {
        testsupport::ChildProcess run({testsupport::RecoveryBinary()}, home.Environment(), "", true);
        ASSERT_TRUE(run.WaitFor(testsupport::ChildProcess::Stream::kErr, "(Yes/No): ", std::chrono::seconds(20)))
            << run.Err();
        EXPECT_EQ(StateOf(home, project), "recovery running");
        // Every form support may type the folder in, from where it would be typed.
        struct Form {
            fs::path cwd;
            std::string folder;
        };
        const Form forms[] = {
            {home.Home(), project.string()},
            {home.Hub(), "Aside.kv2"},
            {home.Hub(), "./Aside.kv2"},
            {home.Hub(), "Aside.kv2/"},
            {home.Hub().parent_path(), home.Hub().filename().string() + "/Aside.kv2"},
            {project, "."},
            {project / "git", ".."},
        };
        for (const Form& form : forms) {
            SCOPED_TRACE("\"" + form.folder + "\" from " + form.cwd.string());
            for (const char* command : {"undo", "salvage"}) {
                // salvage changes a project folder too, and waits its turn the same way.
                const ProcessResult refused = testsupport::RunProcess(
                    {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", form.cwd.string(), testsupport::HubBinary(),
                     command, form.folder},
                    std::string(), home.Environment());
                EXPECT_EQ(refused.exitStatus, 1) << command << ": " << refused.out << refused.err;
                EXPECT_EQ(refused.err, "tandrels-hub: " + std::string(command) + " refused for " + form.folder +
                                           ": a recovery is running on this hub; run " + command +
                                           " again once it has ended; nothing was changed\n");
            }
        }
        EXPECT_EQ(TreeDigest(home.Hub()), digest);
        ASSERT_TRUE(run.Kill());
    }
    EXPECT_EQ(StateOf(home, project), "stuck");
    const ProcessResult undone = RunHub(home, {"undo", project.string()});
    EXPECT_EQ(undone.exitStatus, 0) << undone.err;
    EXPECT_TRUE(Exists(project / "sync.sqlite3"));
}

}  // namespace
