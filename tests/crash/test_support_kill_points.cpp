// Every kill point of the support commands that change a project folder:
// `tandrels-hub salvage` (a damaged store, with and without a hot journal
// beside it) and `tandrels-hub undo` (a recovered beta and a current
// folder), each killed with SIGKILL just before one of its calls that change
// the home folder, then run once more, then the recovery tool. Healed means:
// the command's rerun ends well, the project is readable and "production"
// names a commit its store holds, salvage kept the damaged file byte for
// byte, undo gave the folder back as it was before the recovery, no scratch
// entry, value file, lock or private copy stays, `verify` is clean, and the
// tool then recovers the project. Each case runs once more on a file system
// without a rename that never replaces (strace makes renameat2 fail with
// EINVAL for every run), where renames go by link and unlink. The stop-point
// twin sends SIGINT or SIGTERM instead (the graceful stop, by turns at the
// sampled points) at the same calls of salvage, undo and the tool: the
// command ends at its next safe point, and what it leaves is judged as a
// kill's is, by the command's rerun, the same oracle and the tool.
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>

#include <gtest/gtest.h>

#include "crash/Harness.h"
#include "crash/MutatingCalls.h"
#include "crash/PowerCut.h"
#include "crash/SyscallTrace.h"
#include "salvage/SalvageFixture.h"
#include "support/HubFixture.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace crash;
using testsupport::ProcessResult;

const size_t kSampledPoints = 10;
// Fewer for the stops: each point is a run, a rerun and the tool, as for a kill.
const size_t kSampledStopPoints = 6;
const char kNoNoReplace[] = "inject=renameat2:error=EINVAL";

enum class Command { kSalvage, kUndo };

struct Case {
    const char* name;
    Command command;
    const char* folder;
    bool journal;  // salvage: a hot journal beside the damaged store
    bool noReplaceRename;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

fs::path Project(const fs::path& home, const Case& c) { return HubOf(home) / c.folder; }

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> CommandLine(const Case& c, const fs::path& home) {
    std::vector<std::string> args{testsupport::HubBinary(), c.command == Command::kSalvage ? "salvage" : "undo",
                                  Project(home, c).string()};
    if (c.command == Command::kUndo) args.push_back(c.folder == std::string("Beta.kv2") ? "--was-beta" : "--was-current");
    return args;
}

// The command's environment: its private copies go to a temporary folder
// inside the home, so that what they leave is seen.
std::map<std::string, std::string> CommandEnvironment(const fs::path& home) {
    std::map<std::string, std::string> env = ToolEnvironment(home);
    env["TMPDIR"] = (home / "tmp").string();
    return env;
}

// The folder a case starts from, made in `home`.
void Prepare(const Case& c, const fs::path& home) {
    fs::create_directories(HubOf(home));
    fs::create_directories(home / "tmp");
    const fs::path project = Project(home, c);
    if (c.command == Command::kSalvage) {
        testsupport::MakeProject(project, {"--name", "Spot", "--history", "60", "--history-bytes", "600"});
        const fs::path database = project / "git" / "odb.sqlite3";
        if (c.journal)
            salvagetest::LeaveDamagedHotJournal(database);
        else
            salvagetest::OverwritePages(database, 12, 2, salvagetest::PageSize(database), false);
        return;
    }
    // Undo works on a folder the tool recovered.
    const fs::path made = HubOf(home) / (c.folder == std::string("Beta.kv2") ? "Beta.kv" : c.folder);
    testsupport::MakeProject(made, {"--name", "Spot", "--deleted", "--version-text", "{\"dataModel\":\"1.9\"}"});
    const ProcessResult recovered = testsupport::RunProcess({ToolUnderTest()}, kAnswers, ToolEnvironment(home));
    ASSERT_EQ(recovered.exitStatus, 0) << recovered.err;
    ASSERT_TRUE(fs::exists(project / "pre_recovery_sync.sqlite3")) << recovered.err;
}

// What the folder holds that no state of it should (the oracle's leftovers:
// scratch stores, branch values and locks, half-written files, live
// journals; what undo keeps of a recovery is its own), and private copies.
std::vector<std::string> Leftovers(const Case& c, const fs::path& home, const fs::path& project) {
    std::vector<std::string> found =
        testsupport::Leftovers(project, c.command == Command::kUndo ? std::vector<std::string>{"undone_"}
                                                                     : std::vector<std::string>{});
    std::error_code ec;
    for (fs::directory_iterator it(home / "tmp", ec), end; !ec && it != end; it.increment(ec))
        found.push_back("a private copy stays: " + it->path().string());
    return found;
}

struct Before {
    std::string damaged;     // salvage: the damaged store's bytes
    std::string production;  // undo: the value before the recovery
    std::string sync;
};

std::string ProductionOf(const fs::path& project) {
    return ReadAll(project / "git" / "refs" / "heads" / "production");
}

// Every way the folder is not healed after the command's rerun.
std::vector<std::string> NotHealed(const Case& c, const fs::path& home, const Before& before,
                                   const ProcessResult& rerun) {
    std::vector<std::string> problems;
    if (rerun.exitStatus != 0)
        problems.push_back("the rerun ended with status " + std::to_string(rerun.exitStatus) + ":\n" + rerun.out + rerun.err);
    fs::path project = Project(home, c);
    if (c.command == Command::kSalvage) {
        bool kept = false;
        for (const auto& entry : fs::directory_iterator(project / "git"))
            if (entry.path().filename().string().rfind("odb.sqlite3.damaged-", 0) == 0)
                kept = kept || ReadAll(entry.path()) == before.damaged;
        if (!kept) problems.push_back("the damaged store is not kept byte for byte");
    } else {
        if (c.folder == std::string("Beta.kv2")) project = HubOf(home) / "Beta.kv";
        if (!fs::exists(project / "sync.sqlite3") || fs::exists(project / "pre_recovery_sync.sqlite3"))
            problems.push_back("the sync state is not given back");
        else if (ReadAll(project / "sync.sqlite3") != before.sync)
            problems.push_back("sync.sqlite3 is not the original");
        if (ProductionOf(project) != before.production) problems.push_back("production is not back where it was");
    }
    const auto left = Leftovers(c, home, project);
    problems.insert(problems.end(), left.begin(), left.end());
    const auto verify = testsupport::VerifyProblems(project);
    problems.insert(problems.end(), verify.begin(), verify.end());
    // And the tool recovers it.
    const ProcessResult tool = testsupport::RunProcess({ToolUnderTest()}, kAnswers, ToolEnvironment(home));
    if (tool.exitStatus != 0 || tool.err.find("Recovering: ") == std::string::npos ||
        tool.err.find("Recovered 1 Tandrels.") == std::string::npos)
        problems.push_back("the tool did not recover it afterwards:\n" + tool.err);
    return problems;
}

// One sweep: `command(home)` run on copies of `templateHome`, recorded once
// clean, then killed before each sampled point and run again (all under
// `strace`'s injections of `injections`); `notHealed` judges each home after
// the rerun. Returns the failures, one text each, with the home kept.
struct Sweep {
    std::string label;
    fs::path work, templateHome;
    std::function<std::vector<std::string>(const fs::path&)> command;
    std::string input;
    std::function<std::map<std::string, std::string>(const fs::path&)> environment;
    std::vector<std::string> injections;
    std::function<std::vector<std::string>(const fs::path&, const ProcessResult&)> notHealed;
    // The signals sent at the points, by turns: SIGKILL, or the graceful stop's.
    std::vector<int> signals{SIGKILL};
    size_t sampled = kSampledPoints;
};

const char* SignalName(int signal) {
    switch (signal) {
        case SIGKILL: return "SIGKILL";
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
    }
    return "?";
}

std::vector<std::string> StraceWith(const Sweep& sweep, std::vector<std::string> more) {
    std::vector<std::string> args{StraceProgram(), "-f", "-qq"};
    for (const std::string& injection : sweep.injections) {
        args.push_back("-e");
        args.push_back(injection);
    }
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

ProcessResult RunSwept(const Sweep& sweep, std::vector<std::string> strace, const fs::path& home) {
    for (const std::string& arg : sweep.command(home)) strace.push_back(arg);
    return testsupport::RunProcess(strace, sweep.input, TracedEnvironment(sweep.environment(home)),
                                   std::chrono::minutes(2));
}

void RunSweep(const Sweep& sweep) {
    const fs::path recordHome = sweep.work / "recorded";
    CopyTree(sweep.templateHome, recordHome);
    const fs::path record = sweep.work / "clean.strace";
    const ProcessResult clean = RunSwept(
        sweep, StraceWith(sweep, {"-y", "-xx", "-s", "4194304", "-o", record.string(), "-e",
                                  std::string("trace=") + kRecordedCalls, "--"}),
        recordHome);
    ASSERT_EQ(clean.exitStatus, 0) << clean.out << clean.err;
    std::vector<TracedCall> calls;
    std::string error;
    ASSERT_TRUE(ReadTrace(record, calls, error)) << error;
    ASSERT_FALSE(calls.empty());
    const fs::path root = fs::canonical(recordHome);
    std::vector<TracedCall> points;
    for (const TracedCall& call : calls) {
        // Fault injection counts per process: the command runs as one.
        ASSERT_EQ(call.pid, calls.front().pid) << "the command started another process";
        if (ChangesBelow(call, root)) points.push_back(call);
    }
    ASSERT_GT(points.size(), 5u);

    size_t healed = 0;
    std::vector<std::string> failures;
    std::vector<size_t> sample = SpreadSample(points.size(), sweep.sampled);
    // A stop is looked at between two steps, and most steps end in a rename:
    // a stop right after each is where what the run leaves differs most.
    if (sweep.signals.front() != SIGKILL) {
        for (size_t i = 0; i < points.size(); ++i)
            if (points[i].name.rfind("rename", 0) == 0) sample.push_back(i);
        std::sort(sample.begin(), sample.end());
        sample.erase(std::unique(sample.begin(), sample.end()), sample.end());
    }
    for (size_t i = 0; i < sample.size(); ++i) {
        const size_t index = sample[i];
        const TracedCall& point = points[index];
        const int signal = sweep.signals[i % sweep.signals.size()];
        const std::string label = sweep.label + ", point " + std::to_string(index + 1) + " of " +
                                  std::to_string(points.size()) + ", " + SignalName(signal) + " at " +
                                  Described(point, root);
        const fs::path home = sweep.work / ("point-" + std::to_string(index + 1));
        CopyTree(sweep.templateHome, home);
        const ProcessResult signalled = RunSwept(
            sweep,
            StraceWith(sweep, {"-o", "/dev/null", "-e",
                               "inject=" + point.name + ":signal=" + SignalName(signal) +
                                   ":when=" + std::to_string(point.ordinal),
                               "--"}),
            home);
        std::vector<std::string> problems;
        // A kill ends the run there; a stop at the command's next safe point,
        // or, past the last one, the run ends as it would have.
        if (signal == SIGKILL ? signalled.exitStatus != 128 + SIGKILL
                              : signalled.exitStatus != 128 + signal && signalled.exitStatus != 0)
            problems.push_back("the run did not end as " + std::string(SignalName(signal)) + " ends it (status " +
                               std::to_string(signalled.exitStatus) + "):\n" + signalled.out + signalled.err);
        const ProcessResult rerun = RunSwept(sweep, StraceWith(sweep, {"-o", "/dev/null", "--"}), home);
        const auto notHealed = sweep.notHealed(home, rerun);
        problems.insert(problems.end(), notHealed.begin(), notHealed.end());
        if (problems.empty()) {
            ++healed;
            fs::remove_all(home);
        } else {
            failures.push_back(label + " (kept in " + home.string() + "):\n" + Joined(problems, "    "));
        }
    }
    std::cout << sweep.label << ": " << healed << " healed of " << sample.size() << " tried (" << points.size()
              << " points in all)" << std::endl;
    EXPECT_TRUE(failures.empty()) << failures.size() << " points not healed:\n" << Joined(failures, "");
}

// The sweep of a case: its command on its folder, judged by NotHealed.
void SweepCase(const Case& c, std::vector<int> signals, size_t sampled) {
    testsupport::TempDir work;
    Sweep sweep;
    sweep.label = c.name;
    sweep.work = work.Path();
    sweep.templateHome = work.Path() / "template";
    ASSERT_NO_FATAL_FAILURE(Prepare(c, sweep.templateHome));
    Before before;
    if (c.command == Command::kSalvage) {
        before.damaged = ReadAll(Project(sweep.templateHome, c) / "git" / "odb.sqlite3");
    } else {
        before.sync = ReadAll(Project(sweep.templateHome, c) / "pre_recovery_sync.sqlite3");
        // The value before the recovery, as undo names it.
        std::vector<std::string> dry = CommandLine(c, sweep.templateHome);
        dry.push_back("--dry-run");
        const ProcessResult plan = testsupport::RunProcess(dry, "", ToolEnvironment(sweep.templateHome));
        const size_t at = plan.out.find(" back to ");
        ASSERT_NE(at, std::string::npos) << plan.out << plan.err;
        before.production = plan.out.substr(at + 9, 40) + "\n";
    }
    sweep.command = [c](const fs::path& home) { return CommandLine(c, home); };
    sweep.environment = CommandEnvironment;
    if (c.noReplaceRename) sweep.injections.push_back(kNoNoReplace);
    sweep.notHealed = [c, before](const fs::path& home, const ProcessResult& rerun) {
        return NotHealed(c, home, before, rerun);
    };
    sweep.signals = std::move(signals);
    sweep.sampled = sampled;
    RunSweep(sweep);
}

class SupportKillPoints : public ::testing::TestWithParam<Case> {};

TEST_P(SupportKillPoints, EachKilledRunIsHealedByTheNextRunOfTheCommandAndTheTool) {
    SweepCase(GetParam(), {SIGKILL}, kSampledPoints);
}

class SupportStopPoints : public ::testing::TestWithParam<Case> {};

TEST_P(SupportStopPoints, EachStoppedRunIsHealedByTheNextRunOfTheCommandAndTheTool) {
    SweepCase(GetParam(), {SIGINT, SIGTERM}, kSampledStopPoints);
}

// Every state a power cut may leave of a salvage (PowerCut.h says what a cut
// keeps), then salvage once more and the tool: healed as above.
TEST(SupportPowerLoss, EveryStateACutMayLeaveOfASalvageIsHealedByTheNextRun) {
    const Case c{"SalvagePowerCut", Command::kSalvage, "Spot.kv2", true, false};
    testsupport::TempDir work;
    const fs::path templateHome = work.Path() / "template";
    ASSERT_NO_FATAL_FAILURE(Prepare(c, templateHome));
    Before before;
    before.damaged = ReadAll(Project(templateHome, c) / "git" / "odb.sqlite3");

    const fs::path recordHome = work.Path() / "recorded";
    CopyTree(templateHome, recordHome);
    const fs::path record = work.Path() / "clean.strace";
    std::vector<std::string> traced{StraceProgram(), "-f", "-qq", "-y", "-xx", "-s", "4194304", "-o", record.string(),
                                    "-e", std::string("trace=") + kRecordedCalls, "--"};
    for (const std::string& arg : CommandLine(c, recordHome)) traced.push_back(arg);
    // Its private copies outside the home: the model follows the hub only.
    std::map<std::string, std::string> env = CommandEnvironment(recordHome);
    env["TMPDIR"] = (work.Path() / "record-tmp").string();
    fs::create_directories(work.Path() / "record-tmp");
    const ProcessResult clean = testsupport::RunProcess(traced, "", TracedEnvironment(env), std::chrono::minutes(2));
    ASSERT_EQ(clean.exitStatus, 0) << clean.out << clean.err;
    std::vector<TracedCall> calls;
    std::string error;
    ASSERT_TRUE(ReadTrace(record, calls, error)) << error;
    const fs::path root = fs::canonical(HubOf(recordHome));

    std::vector<CutState> states;
    {
        PowerCutModel model;
        ASSERT_TRUE(model.Load(HubOf(templateHome), root, error)) << error;
        states = DistinctCutStates(model, calls, root);
        ASSERT_EQ(model.Unfollowed(), std::vector<std::string>()) << "calls the model could not follow";
    }

    PowerCutModel model;
    ASSERT_TRUE(model.Load(HubOf(templateHome), root, error)) << error;
    size_t applied = 0, healed = 0;
    std::vector<std::string> failures;
    const std::vector<size_t> sample = SpreadSample(states.size(), kSampledPoints);
    for (size_t pick : sample) {
        const CutState& state = states[pick];
        while (applied < state.beforeCall) model.Apply(calls[applied++]);
        const fs::path home = work.Path() / ("state-" + std::to_string(pick + 1));
        model.Materialize(HubOf(home), state.cut);
        fs::create_directories(home / "tmp");
        std::vector<std::string> again{testsupport::HubBinary(), "salvage", Project(home, c).string()};
        const ProcessResult rerun =
            testsupport::RunProcess(again, "", CommandEnvironment(home), std::chrono::minutes(2));
        const auto problems = NotHealed(c, home, before, rerun);
        const std::string label = "state " + std::to_string(pick + 1) + " of " + std::to_string(states.size()) +
                                  ", a cut " +
                                  (state.beforeCall < calls.size() ? "before " + Described(calls[state.beforeCall], root)
                                                                   : std::string("after the run")) +
                                  ", " + CutName(state.cut);
        if (problems.empty()) {
            ++healed;
            fs::remove_all(home);
        } else {
            failures.push_back(label + " (kept in " + home.string() + "):\n" + Joined(problems, "    "));
        }
    }
    std::cout << "salvage power-loss states: " << healed << " healed of " << sample.size() << " tried ("
              << states.size() << " distinct states in all)" << std::endl;
    EXPECT_TRUE(failures.empty()) << failures.size() << " states not healed:\n" << Joined(failures, "");
}

// The recovery tool's sweep over the four-project hub.
void SweepTool(const std::string& label, std::vector<std::string> injections, std::vector<int> signals,
               size_t sampled) {
    testsupport::TempDir work;
    Sweep sweep;
    sweep.label = label;
    sweep.work = work.Path();
    sweep.templateHome = work.Path() / "template";
    fs::create_directories(HubOf(sweep.templateHome));
    std::string error;
    ASSERT_TRUE(MakeFourProjectHub(HubOf(sweep.templateHome), error)) << error;
    HubBefore before;
    ASSERT_TRUE(testsupport::SnapshotHub(HubOf(sweep.templateHome), before, error)) << error;
    sweep.command = [](const fs::path&) { return std::vector<std::string>{ToolUnderTest()}; };
    sweep.input = kAnswers;
    sweep.environment = ToolEnvironment;
    sweep.injections = std::move(injections);
    sweep.notHealed = [before](const fs::path& home, const ProcessResult& rerun) {
        std::vector<std::string> problems;
        if (rerun.exitStatus != 0) problems.push_back("the rerun ended with status " + std::to_string(rerun.exitStatus));
        const auto left = testsupport::HealProblems(HubOf(home), before);
        problems.insert(problems.end(), left.begin(), left.end());
        return problems;
    };
    sweep.signals = std::move(signals);
    sweep.sampled = sampled;
    RunSweep(sweep);
}

// The recovery tool's own kill points where renames go by link and unlink.
TEST(ToolKillPoints, WithoutARenameThatNeverReplacesEachKilledRunIsHealedByTheNextRun) {
    SweepTool("the tool without a rename that never replaces", {kNoNoReplace}, {SIGKILL}, kSampledPoints);
}

// The recovery tool stopped by SIGINT or SIGTERM at its mutating calls.
TEST(ToolStopPoints, EachStoppedRunIsHealedByTheNextRun) {
    SweepTool("the tool stopped", {}, {SIGINT, SIGTERM}, kSampledStopPoints);
}

// Salvage and undo of each kind, then each where renames go by link and unlink.
const Case kCases[] = {
    {"SalvageDamagedPages", Command::kSalvage, "Spot.kv2", false, false},
    {"SalvageWithHotJournal", Command::kSalvage, "Spot.kv2", true, false},
    {"UndoBeta", Command::kUndo, "Beta.kv2", false, false},
    {"UndoCurrent", Command::kUndo, "Current.kv2", false, false},
    {"SalvageNoReplaceRename", Command::kSalvage, "Spot.kv2", true, true},
    {"UndoNoReplaceRename", Command::kUndo, "Beta.kv2", false, true},
};
const size_t kKindsOfCase = 4;  // the first ones, each with the rename that never replaces

std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Commands, SupportKillPoints, ::testing::ValuesIn(kCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Commands, SupportStopPoints, ::testing::ValuesIn(kCases, kCases + kKindsOfCase), CaseName);

}  // namespace
