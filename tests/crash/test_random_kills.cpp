// Random kills: the tool is killed with SIGKILL at random moments (seeded,
// TANDRELS_CRASH_SEED repeats another) while it recovers a hub of 80
// projects, again and again on the same hub, and then run to its end. The
// last run finishes what the killed ones left: every project ends healed
// (support/Healed.h: recovered once, no byte of its originals lost), and
// every store passes git fsck.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "crash/Harness.h"
#include "support/Healed.h"
#include "support/HubFixture.h"
#include "support/TestSupport.h"
#include "support/ToolHome.h"

namespace {

namespace fs = std::filesystem;
using namespace crash;
using namespace testsupport;
using Clock = std::chrono::steady_clock;

// Microseconds from the tool's start to its end over the hub of `home`.
int64_t TimeOfRun(const ToolHome& home) {
    const auto started = Clock::now();
    // The answers fit in the pipe, so the tool never waits for us.
    ChildProcess tool({RecoveryBinary()}, home.Environment(), kRecoverAllAndUpgrade);
    EXPECT_TRUE(tool.Wait(std::chrono::seconds(60)));
    EXPECT_EQ(tool.ExitStatus(), 0) << tool.Err();
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count();
}

const int kProjects = 80;
const int kBetaEvery = 5;
// TANDRELS_CRASH_KILLS asks for more kills, to measure the stuck ratio closely.
int KillsWanted() {
    const char* text = std::getenv("TANDRELS_CRASH_KILLS");
    const int wanted = text && *text ? std::atoi(text) : 0;
    return wanted > 40 ? wanted : 40;
}
const int kKillsNeeded = 30;

// The project folder whose recovery the tool last began, from its console.
fs::path LastStarted(const fs::path& hub, const std::string& err) {
    const std::string mark = "Recovering: ";
    const size_t at = err.rfind(mark);
    if (at == std::string::npos) return fs::path();
    // Names are "Project 00012", folders "Project-00012.kv2".
    std::string title = err.substr(at + mark.size(), err.find('\n', at) - at - mark.size());
    std::replace(title.begin(), title.end(), ' ', '-');
    for (const char* extension : {".kv2", ".kv"}) {
        if (Exists(hub / (title + extension))) return hub / (title + extension);
    }
    return fs::path();
}

// Set aside, but "production" still where it was before any run: the next
// run finishes it (the ratio tells how often a kill lands there).
bool Stuck(const fs::path& project, const ProjectBefore& before) {
    if (!Exists(project / "pre_recovery_sync.sqlite3")) return false;
    return ShowStore(project).production == before.store.production;
}

std::string Title(int i) {
    char text[32];
    std::snprintf(text, sizeof text, "Project-%05d", i);
    return text;
}

TEST(RandomKills, KilledAtRandomMomentsThenRunToTheEnd) {
    const unsigned seed = Seed();
    std::cout << "random kills seed: " << seed << " (TANDRELS_CRASH_SEED repeats another)" << std::endl;
    RecordProperty("seed", std::to_string(seed));
    std::mt19937 random(seed);

    // How long the tool takes to start and stop, and to recover one project.
    int64_t startUs = 0, perProjectUs = 0;
    {
        // The fastest of three runs each: a moment of load on a shared machine
        // would otherwise stretch every delay, and the hub would be used up
        // before enough kills landed.
        ToolHome empty;
        startUs = std::min({TimeOfRun(empty), TimeOfRun(empty), TimeOfRun(empty)});
        int64_t fourUs = 0;
        for (int round = 0; round < 3; ++round) {
            ToolHome calibration;
            for (int i = 1; i <= 4; ++i)
                MakeProject(calibration.Hub() / (Title(i) + ".kv2"), {"--name", Title(i), "--deleted"});
            const int64_t us = TimeOfRun(calibration);
            fourUs = round == 0 ? us : std::min(fourUs, us);
        }
        perProjectUs = std::max<int64_t>(1000, (fourUs - startUs) / 4);
    }
    std::cout << "start and stop: " << startUs << " us, one project: " << perProjectUs << " us" << std::endl;

    ToolHome home;
    const ProcessResult made = RunProcess(
        {HubBinary(), "make-hub", home.Hub().string(), "--projects", std::to_string(kProjects),
         "--beta-every", std::to_string(kBetaEvery), "--deleted", "--time", kOct4, "--version-text", "shared"});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    // Each project its own bytes; some without "deleted" or "version".
    std::vector<ProjectBefore> before(kProjects + 1);
    for (int i = 1; i <= kProjects; ++i) {
        const fs::path project = home.Hub() / (Title(i) + (i % kBetaEvery == 0 ? ".kv" : ".kv2"));
        ASSERT_TRUE(Exists(project)) << project;
        if (i % 6 == 4)
            fs::remove(project / "deleted");
        else
            WriteFileBytes(project / "deleted", "deleted entries of " + Title(i) + "\n");
        if (i % 7 == 3)
            fs::remove(project / "version");
        else
            WriteFileBytes(project / "version", "{\"dataModel\":\"1." + std::to_string(i) + "\"}");
        before[i] = RecordProject(project);
    }

    std::map<std::string, std::string> env = home.Environment();
    // A SIGKILL leaves the sanitizers no say; no core files from the killed runs either.
    env["ASAN_OPTIONS"] = "disable_coredump=1:detect_leaks=0";
    const int killsWanted = KillsWanted();
    int kills = 0, killsInWalk = 0, stuckKills = 0;
    std::string killLog;
    for (int run = 0; kills < killsWanted && run < 3 * killsWanted; ++run) {
        ChildProcess tool({RecoveryBinary()}, env, kRecoverAllAndUpgrade);
        // Most kills land inside the recovery of a project, the others anywhere from the start.
        const bool inProject = random() % 4 != 0;
        int64_t delayUs = 0;
        if (inProject) {
            // None within the time: nothing is left to recover.
            if (!tool.WaitFor(ChildProcess::Stream::kErr, "Recovering: ", std::chrono::seconds(30))) break;
            delayUs = std::uniform_int_distribution<int64_t>(0, perProjectUs * 3 / 2)(random);
        } else {
            delayUs = std::uniform_int_distribution<int64_t>(0, startUs + perProjectUs)(random);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        const bool killed = tool.Kill();
        const bool walked = tool.Err().find("Recovering: ") != std::string::npos;
        killLog += "run " + std::to_string(run) + (inProject ? ": after a project started, " : ": from the start, ") +
                   std::to_string(delayUs) + " us, " + (killed ? "killed" : "ended by itself") + "\n";
        if (killed) {
            ++kills;
            if (walked) {
                ++killsInWalk;
                const fs::path project = LastStarted(home.Hub(), tool.Err());
                const int i = project.empty() ? 0 : std::atoi(project.stem().string().c_str() + 8);
                if (i > 0 && i <= kProjects && Stuck(project, before[i])) {
                    ++stuckKills;
                    killLog += "  left " + project.filename().string() + " set aside without its commit\n";
                }
            }
        } else {
            EXPECT_EQ(tool.ExitStatus(), 0) << tool.Err();
            if (!walked) break;  // a whole run without a project to recover
        }
    }
    std::cout << kills << " kills, " << killsInWalk << " of them during the walk; " << stuckKills
              << " left the project being recovered set aside without its commit (stuck ratio "
              << (killsInWalk ? 100.0 * stuckKills / killsInWalk : 0.0) << "%)" << std::endl;
    RecordProperty("stuck_kills", std::to_string(stuckKills));
    RecordProperty("kills_in_walk", std::to_string(killsInWalk));
    EXPECT_GE(kills, kKillsNeeded) << killLog;
    EXPECT_GE(killsInWalk, kKillsNeeded / 2) << killLog;

    home.Run(kRecoverAllAndUpgrade);

    for (int i = 1; i <= kProjects; ++i) {
        const fs::path current = home.Hub() / (Title(i) + ".kv2");
        const fs::path old = home.Hub() / (Title(i) + ".kv");
        ASSERT_NE(Exists(current), Exists(old)) << Title(i) << ": not exactly one folder";
        // The last run went to the end and finished whatever a killed run
        // left half-done: every project is recovered, every beta folder renamed.
        ExpectProject(home.Hub() / before[i].folder, before[i], Expectation::Recovered());
        ExpectFsck(Exists(current) ? current : old, home.Home() / ("export-" + Title(i)));
    }
    if (HasFailure()) std::cout << killLog;
}

}  // namespace
