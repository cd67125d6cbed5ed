// An editing application that keeps saving while the tool runs (the banner
// asks the user to close them; not every user does). Each writer is a child
// process that commits new session properties to "production" through the
// storage layer in a loop, with a compare-and-swap like the tool's. No save
// may fall off "production", and no recovery commit may carry older
// properties than the save it was put on top of.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "faults/FaultFixtures.h"
#include "krocore/filesupport/Dir.h"
#include "krostorage/Git.h"
#include "lifted.h"
#include "support/OidText.h"

namespace {

namespace fs = std::filesystem;
using namespace faults;
using namespace testsupport;
using krocore::filesupport::Dir;
using krostorage::git::RepoPtr;

const char kSaveKey[] = "save";

// The writer's loop, in the child: save number 1, 2, 3... until `stop` exists,
// appending each saved commit's id to `log`. Pauses between saves leave the
// tool moments in which it can recover the project.
[[noreturn]] void WriterLoop(const fs::path& project, const fs::path& stop, const fs::path& log, unsigned seed) {
    krostorage::git::Startup();
    int status = 0;
    try {
        RepoPtr repo = krostorage::git::SQLite3OdbBackend::OpenRepository(Dir(project / "git"));
        std::ofstream out(log, std::ios::app);
        std::mt19937 random(seed);
        for (int save = 1; !fs::exists(stop); ++save) {
            // Until this save lands: a move by the tool in between makes it try again.
            for (;;) {
                boost::posix_time::ptime modified;
                Oxalin::dto::ProductionProperties properties;
                tandrels::SessionSource source;
                if (!tandrels::ReadSessionProperties(repo, modified, properties, source)) throw std::runtime_error("read");
                properties.otherProperties[krocore::UTF8String(kSaveKey)] =
                    boost::make_shared<boost::any>(krocore::UTF8String(std::to_string(save)));
                tandrels::PreparedSession prepared;
                if (!tandrels::PrepareSessionProperties(repo, properties, krocore::UTF8String(("Saved session " + std::to_string(save)).c_str()),
                                                        source, prepared))
                    continue;  // the store was busy
                if (tandrels::PublishSessionProperties(repo, prepared)) {
                    out << OidText(*git_commit_id(prepared.commit->ptr)) << std::endl;
                    break;
                }
                if (fs::exists(stop)) break;
            }
            // Mostly a few milliseconds; now and then a longer pause, as an
            // application has between bursts of edits.
            const unsigned pause = save % 10 == 0 ? 50000 + random() % 250000 : random() % 12000;
            std::this_thread::sleep_for(std::chrono::microseconds(pause));
        }
    } catch (const std::exception&) {
        status = 1;
    }
    krostorage::git::Shutdown();
    _exit(status);
}

TEST(ConcurrentWriter, NoSaveIsLostAndNoRecoveryRevertsOne) {
    const int kProjects = 6;
    ToolHome home;
    std::vector<fs::path> projects;
    std::vector<std::string> initialProduction;
    for (int i = 0; i < kProjects; ++i) {
        projects.push_back(home.Hub() / ("P" + std::to_string(i) + ".kv2"));
        MakeProject(projects.back(), {"--name", "Busy " + std::to_string(i), "--time", kOct4});
        initialProduction.push_back(ShowStore(projects.back()).production);
    }
    const fs::path stop = home.Home() / "stop";
    std::vector<pid_t> writers;
    for (int i = 0; i < kProjects; ++i) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) WriterLoop(projects[i], stop, home.Home() / ("saves-" + std::to_string(i)), 1000u + i);
        writers.push_back(pid);
    }

    // The tool again and again while the writers save, until every project is
    // recovered (a save between reading and setting aside leaves a project
    // for the next run).
    int runs = 0, recovered = 0;
    while (recovered < kProjects && runs < 60) {
        const ProcessResult result = home.Run(kRecoverAll);
        ++runs;
        const std::string summary = result.err.substr(result.err.rfind("\nRecovered ") + 11);
        recovered += std::stoi(summary);
    }
    WriteFileBytes(stop, "");
    for (pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
    }
    std::cout << recovered << " of " << kProjects << " projects recovered in " << runs << " runs beside the writers"
              << std::endl;
    // How many land depends on the machine's load; enough must, for the
    // checks below to mean something.
    EXPECT_GE(recovered, kProjects / 2);

    for (int i = 0; i < kProjects; ++i) {
        SCOPED_TRACE(projects[i].string());
        const fs::path gitDir = projects[i] / "git";
        // Every save the writer made is still in production's history.
        const fs::path exportDir = home.Home() / ("export-" + std::to_string(i));
        ASSERT_TRUE(ExpectFsck(projects[i], exportDir));
        const ProcessResult log = RunGit(exportDir, {"log", "--format=%H %P %s", "production"});
        ASSERT_EQ(log.exitStatus, 0) << log.err;
        std::set<std::string> reachable;
        std::map<std::string, std::string> parentOf;
        std::vector<std::string> recoveries;
        for (const std::string& line : Lines(log.out)) {
            const std::string id = line.substr(0, 40);
            reachable.insert(id);
            parentOf[id] = line.substr(41, 40);
            if (line.find("Tandrels Recovery (Recovered: ") != std::string::npos) recoveries.push_back(id);
        }
        int saves = 0;
        std::ifstream in(home.Home() / ("saves-" + std::to_string(i)));
        for (std::string id; std::getline(in, id);) {
            ++saves;
            EXPECT_TRUE(reachable.count(id)) << "save " << saves << " (" << id << ") fell off production";
        }
        EXPECT_GT(saves, 0);
        EXPECT_TRUE(reachable.count(initialProduction[i]));
        // One recovery when the project was set aside, none while it was not,
        // carrying the properties of the save right below it.
        const bool setAside = Exists(projects[i] / "pre_recovery_sync.sqlite3");
        ASSERT_EQ(recoveries.size(), setAside ? 1u : 0u);
        if (!setAside) continue;
        const auto saveAt = [&](const std::string& commit) {
            const ProcessResult show = RunGit(exportDir, {"show", commit + ":properties"});
            EXPECT_EQ(show.exitStatus, 0) << show.err;
            bool found = false;
            const std::string save = PropertyString(show.out, kSaveKey, &found);
            return found ? save : std::string("none");
        };
        EXPECT_EQ(saveAt(recoveries[0]), saveAt(parentOf[recoveries[0]]))
            << "the recovery commit reverted the save below it";
    }
}

}  // namespace
