// A full disk at every point of a recovery: a small tmpfs over the hub, filled
// so that only a chosen number of blocks is free when the tool runs, swept
// from none upwards until the whole hub can be recovered. Each run must end in
// the result the rules give for the write that failed, with a line that names
// the folder and the system's reason, and no scratch entry left; a second run
// with the space given back must finish the job without losing an original byte.
// The second project shows whether the walk stopped or went on.
#include <unistd.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crash/Harness.h"
#include "crash/Tmpfs.h"
#include "krocore/filesupport/HubLock.h"
#include "support/ConsoleTexts.h"
#include "support/Healed.h"
#include "support/HubFixture.h"
#include "support/TestSupport.h"
#include "support/ToolHome.h"

namespace {

namespace fs = std::filesystem;
using namespace crash;
using namespace testsupport;

struct DiskCase {
    const char* name;
    std::optional<std::string> version;  // the "version" file the projects start with
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DiskCase& diskCase, std::ostream* os) { *os << diskCase.name; }

class FullDisk : public ::testing::TestWithParam<DiskCase> {};

bool Consume(std::string& text, const std::string& prefix) {
    if (text.rfind(prefix, 0) != 0) return false;
    text.erase(0, prefix.size());
    return true;
}

// The line of a project that began and was not recovered, whose cause must
// be the system's own text for a full disk.
void ExpectNotRecoveredLine(std::string& walk, const fs::path& project) {
    const std::string lead = "    Not recovered (";
    const std::string end = ") in " + project.string() + "\n";
    const size_t close = walk.find(end);
    ASSERT_TRUE(walk.rfind(lead, 0) == 0 && close != std::string::npos) << "no line says why: " << walk;
    const std::string cause = walk.substr(lead.size(), close - lead.size());
    EXPECT_NE(cause.find("No space left on device"), std::string::npos) << cause;
    EXPECT_EQ(cause.find('\n'), std::string::npos) << cause;
    walk.erase(0, close + end.size());
}

// What each failing write must look like; the sweep must meet every one.
const char* const kInfoNotWritten = "recovery_info.txt not written";
const char* const kVersionNotWritten = "version not written";
const char* const kCommitFailed = "commit failed";
const char* const kRecovered = "recovered";

// With a "version" file present, a full disk while "pre_recovery_version" is
// written must not leave a partial backup: the next run would trust it and
// replace "version", and the original text would be in neither file.
TEST_P(FullDisk, EachFailedWriteStopsOrIsLeftForTheNextRunAndLosesNothing) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    const DiskCase& diskCase = GetParam();
    std::vector<std::string> options{"--time", kOct4, "--deleted"};
    if (diskCase.version) options.insert(options.end(), {"--version-text", *diskCase.version});

    std::set<std::string> seen;
    for (uint64_t freeBlocks = 0; freeBlocks <= 24; ++freeBlocks) {
        SCOPED_TRACE("free blocks when the tool starts: " + std::to_string(freeBlocks));
        ToolHome home;
        TmpfsMount tmpfs(home.Hub(), 1 << 20);
        if (!tmpfs.Mounted()) GTEST_SKIP() << tmpfs.Error();

        const std::vector<fs::path> projects{home.Hub() / "A.kv2", home.Hub() / "B.kv2"};
        const std::vector<std::string> names{"First", "Second"};
        std::vector<ProjectBefore> before;
        std::vector<std::map<std::string, std::string>> snapshots;
        for (size_t i = 0; i < projects.size(); ++i) {
            std::vector<std::string> args{"--name", names[i]};
            args.insert(args.end(), options.begin(), options.end());
            ASSERT_NO_FATAL_FAILURE(MakeProject(projects[i], args));
            before.push_back(RecordProject(projects[i]));
            snapshots.push_back(Snapshot(projects[i]));
        }
        std::string error;
        ASSERT_TRUE(FillUpTo(home.Hub(), freeBlocks, error)) << error;

        const ProcessResult first = home.Run(kRecoverAllAndUpgrade);
        std::string walk = AfterBanner(first.err);
        ASSERT_TRUE(Consume(walk, kQuestions)) << first.err;

        int recovered = 0;
        bool stopped = false;
        std::vector<Found> outcomes;
        for (size_t i = 0; i < projects.size(); ++i) {
            const fs::path& project = projects[i];
            SCOPED_TRACE(project.string());
            if (stopped || !Consume(walk, "Recovering: " + names[i] + "\n")) {
                EXPECT_TRUE(stopped) << "not visited, although the walk went on: " << first.err;
                EXPECT_EQ(Snapshot(project), snapshots[i]);
                outcomes.push_back(Found::Untouched);
                continue;
            }
            // Whatever the first run left: consistent, no scratch entry left.
            const Found outcome = ExpectProject(project, before[i], Expectation::Consistent());
            outcomes.push_back(outcome);
            if (Consume(walk, "    Unable to write files in " + project.string() + "\n")) {
                seen.insert(kInfoNotWritten);
                ExpectNotRecoveredLine(walk, project);
                stopped = true;
                // Stopped before the version step and before any rename.
                EXPECT_TRUE(outcome == Found::ToBeRecovered || outcome == Found::Untouched) << FoundName(outcome);
                EXPECT_FALSE(Exists(project / "pre_recovery_version"));
                if (diskCase.version) {
                    EXPECT_EQ(ReadFileBytes(project / "version"), *diskCase.version);
                }
                EXPECT_TRUE(Exists(project / "deleted"));
            } else if (Consume(walk, "    Unable to upgrade data model in " + project.string() + "\n")) {
                seen.insert(kVersionNotWritten);
                ExpectNotRecoveredLine(walk, project);
                stopped = true;
                EXPECT_TRUE(outcome == Found::ToBeRecovered || outcome == Found::Untouched) << FoundName(outcome);
                EXPECT_TRUE(Exists(project / "deleted"));
            } else if (outcome == Found::Recovered) {
                seen.insert(kRecovered);
                ++recovered;
            } else {
                // The commit or the branch's value could not be written, or
                // the branch could not be moved: the sync state stays (or is
                // put back) live for the next run, a line says why, and the
                // walk goes on.
                seen.insert(kCommitFailed);
                ExpectNotRecoveredLine(walk, project);
                EXPECT_TRUE(outcome == Found::ToBeRecovered || outcome == Found::Untouched) << FoundName(outcome);
                EXPECT_TRUE(Exists(project / "sync.sqlite3"));
                EXPECT_TRUE(Exists(project / "deleted"));
                EXPECT_FALSE(Exists(project / "pre_recovery_deleted"));
            }
        }
        EXPECT_EQ(walk, Summary(recovered)) << first.err;

        // The user makes room and runs the tool again.
        fs::remove(home.Hub() / "filler");
        std::vector<StoreState> afterFirst;
        for (const fs::path& project : projects) afterFirst.push_back(ShowStore(project));
        home.Run(kRecoverAllAndUpgrade);
        for (size_t i = 0; i < projects.size(); ++i) {
            SCOPED_TRACE(projects[i].string() + " after a second run with free space, first run: " +
                         FoundName(outcomes[i]));
            // Nothing is ever left set aside, so one more run recovers every project.
            EXPECT_NE(outcomes[i], Found::SetAside);
            ExpectProject(projects[i], before[i], Expectation::Recovered());
            if (outcomes[i] == Found::Recovered) {
                EXPECT_EQ(ShowStore(projects[i]).production, afterFirst[i].production);
            }
            ExpectFsck(projects[i], home.Home() / ("export-" + std::to_string(i)));
        }
        if (HasFatalFailure()) return;
        // Once the first project has room for all of it, more room shows nothing new.
        if (outcomes[0] == Found::Recovered) break;
    }
    // The commit goes into the store before any file is written, so a disk
    // too full for a small file is full for the commit first: the files'
    // failures are judged above when they happen, but need not.
    for (const char* kind : {kCommitFailed, kRecovered})
        EXPECT_TRUE(seen.count(kind)) << "no free space left the tool at \"" << kind << "\"";
}

// A hub on a read-only file system. Where an earlier run made the hub's lock
// file, the lock is taken and the stores cannot be opened for writing, so
// each project gets a line of its own that names its folder and why; where
// none did, the lock cannot be made and the run refuses the hub, saying why.
// Either way not a byte changes anywhere (a killed run's scratch stays until
// it can go).
TEST(ReadOnlyHub, TheRunSaysWhyAndNothingChanges) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    for (const bool lockFileMade : {true, false}) {
        SCOPED_TRACE(lockFileMade ? "with the lock file" : "without the lock file");
        ToolHome home;
        TmpfsMount tmpfs(home.Hub(), 1 << 20);
        if (!tmpfs.Mounted()) GTEST_SKIP() << tmpfs.Error();
        const fs::path first = home.Hub() / "A.kv2", second = home.Hub() / "B.kv";
        MakeProject(first, {"--name", "First", "--time", kOct4, "--deleted"});
        MakeProject(second, {"--name", "Second", "--time", kOct4});
        // A killed run's scratch, which cannot be removed now either.
        WriteFileBytes(first / "recovery_info.txt.partial-99999", "half an info file");
        const fs::path lockFile = home.Hub() / krocore::filesupport::kHubLockFileName;
        if (lockFileMade) {
            krocore::filesupport::HubLock lock;
            std::string error;
            ASSERT_EQ(krocore::filesupport::HubLock::TryAcquire(home.Hub(), std::chrono::milliseconds(0), lock, error),
                      krocore::filesupport::HubLock::Result::kHeld)
                << error;
        }
        const auto before = Snapshot(home.Hub());
        ASSERT_TRUE(tmpfs.RemountReadOnly()) << tmpfs.Error();

        const ProcessResult result = home.Run(kRecoverAllAndUpgrade);
        std::string lines;
        for (const fs::path& project : {first, second})
            lines += "Caught an exception while working on " + project.string() + " : The object database " +
                     (project / "git" / "odb.sqlite3").string() + " is read-only\n";
        EXPECT_EQ(AfterBanner(result.err),
                  lockFileMade ? kQuestions + lines + Summary(0)
                               : "\nUnable to lock " + home.Shown(home.Hub()) + " (" + lockFile.string() +
                                     ": Read-only file system).\n    Nothing was changed.\n" + Summary(0));
        EXPECT_EQ(Snapshot(home.Hub()), before);
        EXPECT_EQ(Exists(lockFile), lockFileMade);
    }
}

INSTANTIATE_TEST_SUITE_P(VersionFiles, FullDisk,
                         ::testing::Values(DiskCase{"WithVersionFile", std::string("{\"dataModel\":\"1.9\",\"note\":"
                                                                                   "\"the original version text\"}")},
                                           DiskCase{"WithoutVersionFile", std::nullopt}),
                         [](const ::testing::TestParamInfo<DiskCase>& info) { return std::string(info.param.name); });

}  // namespace
