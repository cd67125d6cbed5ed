// A full disk at every point of a recovery: a small tmpfs over the hub, filled
// so that only a chosen number of blocks is free when the tool runs, swept
// from none upwards until the whole hub can be recovered. Each run must end in
// the result the rules give for the write that failed, and a second run with
// the space given back must finish the job without losing an original byte.
// The second project shows whether the walk stopped or went on.
#include <unistd.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "faults/FaultFixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace faults;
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
        std::vector<ProjectRecord> before;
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
        std::vector<Outcome> outcomes;
        for (size_t i = 0; i < projects.size(); ++i) {
            const fs::path& project = projects[i];
            SCOPED_TRACE(project.string());
            if (stopped || !Consume(walk, "Recovering: " + names[i] + "\n")) {
                EXPECT_TRUE(stopped) << "not visited, although the walk went on: " << first.err;
                EXPECT_EQ(Snapshot(project), snapshots[i]);
                outcomes.push_back(Outcome::ToBeRecovered);
                continue;
            }
            const Outcome outcome = ExpectConsistentState(project, before[i]);
            outcomes.push_back(outcome);
            if (Consume(walk, "    Unable to write files in " + project.string() + "\n")) {
                seen.insert(kInfoNotWritten);
                stopped = true;
                // Stopped before the version step and before any rename.
                EXPECT_EQ(outcome, Outcome::ToBeRecovered);
                EXPECT_FALSE(Exists(project / "pre_recovery_version"));
                if (diskCase.version) {
                    EXPECT_EQ(ReadFileBytes(project / "version"), *diskCase.version);
                }
                EXPECT_TRUE(Exists(project / "deleted"));
            } else if (Consume(walk, "    Unable to upgrade data model in " + project.string() + "\n")) {
                seen.insert(kVersionNotWritten);
                stopped = true;
                EXPECT_EQ(outcome, Outcome::ToBeRecovered);
                EXPECT_TRUE(Exists(project / "deleted"));
            } else if (outcome == Outcome::Recovered) {
                seen.insert(kRecovered);
                ++recovered;
            } else {
                // The commit could not be written: the sync state stays live
                // for the next run, and the walk goes on.
                seen.insert(kCommitFailed);
                EXPECT_EQ(outcome, Outcome::ToBeRecovered);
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
                         OutcomeName(outcomes[i]));
            const Outcome outcome = ExpectConsistentState(projects[i], before[i]);
            // What was left recoverable is recovered now; what was set aside stays so.
            EXPECT_EQ(outcome, outcomes[i] == Outcome::ToBeRecovered ? Outcome::Recovered : outcomes[i]);
            if (outcomes[i] != Outcome::ToBeRecovered) {
                EXPECT_EQ(ShowStore(projects[i]).production, afterFirst[i].production);
            }
            ExpectFsck(projects[i], home.Home() / ("export-" + std::to_string(i)));
        }
        if (HasFatalFailure()) return;
        // Once the first project has room for all of it, more room shows nothing new.
        if (outcomes[0] == Outcome::Recovered) break;
    }
    for (const char* kind : {kInfoNotWritten, kVersionNotWritten, kCommitFailed, kRecovered})
        EXPECT_TRUE(seen.count(kind)) << "no free space left the tool at \"" << kind << "\"";
}

INSTANTIATE_TEST_SUITE_P(VersionFiles, FullDisk,
                         ::testing::Values(DiskCase{"WithVersionFile", std::string("{\"dataModel\":\"1.9\",\"note\":"
                                                                                   "\"the original version text\"}")},
                                           DiskCase{"WithoutVersionFile", std::nullopt}),
                         [](const ::testing::TestParamInfo<DiskCase>& info) { return std::string(info.param.name); });

}  // namespace
