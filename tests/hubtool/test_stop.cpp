// The support commands stopped part way by SIGINT, SIGTERM or SIGHUP: the real
// tandrels-hub runs under strace, which sends the signal as the command makes
// one chosen call, so each case stops at the same point on every run. The
// command finishes the step it is in, ends with 128 + the signal and one line
// on standard error saying where it stopped; what it leaves is a point the
// same command goes on from, and running it again finishes the job.
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hubtool/SupportFixture.h"

namespace {

using namespace hubtool;
using testsupport::kOct4;
using testsupport::Lines;
using testsupport::MakeProject;
using testsupport::ProcessResult;
using testsupport::ShowStore;

struct Signal {
    const char* name;  // as strace takes it
    int number;
    const char* cause;  // as the tool words it
};
const Signal kSigint{"SIGINT", SIGINT, "Ctrl+C (SIGINT)"};
const Signal kSigterm{"SIGTERM", SIGTERM, "SIGTERM"};
const Signal kSighup{"SIGHUP", SIGHUP, "the terminal closing (SIGHUP)"};

// Where strace sends the signal: at the first `call` on `path` (any call of
// that name when `path` is empty).
struct Point {
    std::string call;
    fs::path path;
};

// `tandrels-hub args...` in the HOME of `home`, sent `signal` at `point`;
// private copies go to `tmp`.
ProcessResult RunSignalled(const ToolHome& home, const Signal& signal, const Point& point,
                           const std::vector<std::string>& args, const fs::path& tmp) {
    std::vector<std::string> argv{TANDRELS_STRACE_PROGRAM, "-f", "-qq", "-o", "/dev/null"};
    if (!point.path.empty()) argv.insert(argv.end(), {"-P", point.path.string()});
    argv.insert(argv.end(), {"-e", "trace=" + point.call, "-e",
                             "inject=" + point.call + ":signal=" + signal.name + ":when=1", "--", testsupport::HubBinary()});
    argv.insert(argv.end(), args.begin(), args.end());
    std::map<std::string, std::string> env = home.Environment();
    env["ASAN_OPTIONS"] = "detect_leaks=0";  // LeakSanitizer cannot run under ptrace
    env["TMPDIR"] = tmp.string();
    fs::create_directories(tmp);
    return testsupport::RunProcess(argv, std::string(), env, std::chrono::minutes(2));
}

std::string StateOf(const ToolHome& home, const fs::path& project) {
    const std::string prefix = project.filename().string() + ": ";
    for (const std::string& line : Lines(RunHub(home, {"status", home.Hub().string()}).out))
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size(), line.find(',') - prefix.size());
    return "(no line for " + project.filename().string() + ")";
}

bool IsEmptyFolder(const fs::path& dir) { return fs::is_directory(dir) && fs::is_empty(dir); }

// Undo of a recovered beta folder (seven steps), stopped before its first
// step, in its first (the branch's move: the signal comes as its lock is
// made), in the folder's rename and in the last step but one; then `undo` once more, given the name
// the folder had, as support types it again.
TEST(Stop, UndoStopsBeforeTheNextStepAndTheNextUndoFinishes) {
    struct Case {
        Signal signal;
        Point point;       // relative to the hub
        size_t stepsDone;  // the signal comes during this step
    };
    const Case cases[] = {
        // While it plans, as it opens the store: no step begun.
        {kSighup, {"openat", "Project.kv2/git/odb.sqlite3"}, 0},
        // As the branch move takes its lock (its value already written beside the store).
        {kSigint, {"renameat2", "Project.kv2/git/refs/heads/production.lock"}, 1},
        {kSigterm, {"renameat2", "Project.kv2"}, 2},
        {kSighup, {"renameat2", "Project.kv/pre_recovery_deleted"}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.signal.name) + " in step " + std::to_string(c.stepsDone));
        ToolHome home;
        const fs::path project = home.Hub() / "Project.kv", recovered = home.Hub() / "Project.kv2";
        MakeProject(project, {"--deleted", "--time", kOct4});
        const auto filesBefore = FilesOutsideGit(project);
        const std::string productionBefore = ShowStore(project).production;
        home.Run(kRecoverAllAndUpgrade);
        const std::vector<std::string> undo{"undo", recovered.string(), "--was-beta"};
        std::vector<std::string> steps;
        for (const std::string& line : Lines(RunHub(home, {"undo", recovered.string(), "--dry-run", "--was-beta"}).out))
            if (line.rfind("would ", 0) == 0) steps.push_back(line.substr(6));
        ASSERT_EQ(steps.size(), 7u);

        const Point point{c.point.call, home.Hub() / c.point.path};
        const ProcessResult stopped = RunSignalled(home, c.signal, point, undo, home.Home() / "tmp");
        EXPECT_EQ(stopped.exitStatus, 128 + c.signal.number) << stopped.out << stopped.err;
        EXPECT_EQ(Lines(stopped.out), std::vector<std::string>(steps.begin(), steps.begin() + c.stepsDone));
        EXPECT_EQ(stopped.err, "tandrels-hub: undo stopped by " + std::string(c.signal.cause) + " before: " +
                                   steps[c.stepsDone] +
                                   (c.stepsDone == 0
                                        ? "; nothing was changed\n"
                                        : "; the steps before it are done, and running undo again goes on from here\n"));
        // The branch moved whole: never a lock left behind.
        for (const fs::path& folder : {project, recovered})
            EXPECT_FALSE(testsupport::Exists(folder / "git/refs/heads/production.lock"));

        const ProcessResult again = RunHub(home, undo);
        EXPECT_EQ(again.exitStatus, 0) << again.out << again.err;
        EXPECT_EQ(again.err, "");
        EXPECT_EQ(FilesOutsideGit(project), filesBefore);
        EXPECT_EQ(ShowStore(project).production, productionBefore);
        EXPECT_EQ(StateOf(home, project), "to be recovered");
    }
}

// A damaged store, salvage stopped while it reads the store (the signal comes
// as it makes its first private folder): the store and everything beside it
// stay byte for byte, no copy stays, and the next salvage makes it sound.
TEST(Stop, SalvageStoppedWhileReadingChangesNothingAndTheNextSalvageFinishes) {
    ToolHome home;
    const fs::path project = home.Hub() / "Project.kv2";
    MakeProject(project, {"--history", "40", "--time", kOct4});
    {
        // One page in the middle of the object table overwritten.
        const fs::path database = testsupport::ObjectDatabase(project);
        const uintmax_t pages = fs::file_size(database) / 4096;
        ASSERT_GT(pages, 4u);
        std::fstream file(database, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(pages / 2 * 4096));
        for (int i = 0; i < 4096; ++i) file.put(static_cast<char>((i * 37 + 11) % 256));
    }
    ASSERT_EQ(RunHub(home, {"verify", project.string()}).exitStatus, 1);
    const auto before = testsupport::Snapshot(project);
    const fs::path tmp = home.Home() / "tmp";

    const ProcessResult stopped = RunSignalled(home, kSigterm, {"mkdir", {}}, {"salvage", project.string()}, tmp);
    EXPECT_EQ(stopped.exitStatus, 128 + SIGTERM) << stopped.out << stopped.err;
    EXPECT_EQ(stopped.err, "tandrels-hub: salvage of " + project.string() +
                               " stopped by SIGTERM once the store was read; nothing was changed, and running "
                               "salvage again starts over\n");
    EXPECT_EQ(testsupport::Snapshot(project), before);
    EXPECT_TRUE(IsEmptyFolder(tmp)) << "a private copy stayed in " << tmp;

    const ProcessResult again = RunHub(home, {"salvage", project.string()});
    EXPECT_EQ(again.exitStatus, 0) << again.out << again.err;
    EXPECT_EQ(again.err, "");
    const ProcessResult verify = RunHub(home, {"verify", project.string()});
    EXPECT_EQ(verify.exitStatus, 0) << verify.out;
}

// The commands that only read: status stopped between two folders of a hub,
// verify in its walk; neither claims more than it did, and each run again
// gives the whole answer.
TEST(Stop, StatusAndVerifyStopPartWayWithoutClaimingTheWholeAndFinishWhenRunAgain) {
    ToolHome home;
    const ProcessResult made =
        RunHub(home, {"make-hub", home.Hub().string(), "--projects", "4", "--time", kOct4});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    const fs::path second = home.Hub() / "Project-00002.kv2";
    ASSERT_TRUE(fs::is_directory(second));
    struct Case {
        const char* command;
        std::vector<std::string> args;
        Signal signal;
        Point point;
        size_t linesKept;  // of the whole run's output
        const char* leftOut;
    };
    const Case cases[] = {
        // The signal comes while status reads the second folder's store: that
        // folder's line is still written, the others are not.
        {"status", {"status", home.Hub().string()}, kSigint, {"openat", testsupport::ObjectDatabase(second)}, 2,
         "the folders after the last line were not looked at"},
        // Verify is signalled as it first reads the store, and ends before
        // its walk over the objects.
        {"verify", {"verify", second.string()}, kSighup, {"pread64", testsupport::ObjectDatabase(second)}, 2,
         "the store was not checked whole"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const ProcessResult whole = RunHub(home, c.args);
        ASSERT_EQ(whole.exitStatus, 0) << whole.out << whole.err;
        const std::vector<std::string> wholeLines = Lines(whole.out);
        ASSERT_GT(wholeLines.size(), c.linesKept);

        const ProcessResult stopped = RunSignalled(home, c.signal, c.point, c.args, home.Home() / "tmp");
        EXPECT_EQ(stopped.exitStatus, 128 + c.signal.number) << stopped.out << stopped.err;
        const std::vector<std::string> lines = Lines(stopped.out);
        ASSERT_GE(lines.size(), c.linesKept) << stopped.out;
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + c.linesKept),
                  std::vector<std::string>(wholeLines.begin(), wholeLines.begin() + c.linesKept));
        EXPECT_LT(lines.size(), wholeLines.size()) << stopped.out;
        EXPECT_EQ(stopped.out.find("clean"), std::string::npos) << stopped.out;
        EXPECT_EQ(stopped.err, "tandrels-hub: " + std::string(c.command) + " stopped by " + c.signal.cause + "; " +
                                   c.leftOut + "\n");

        const ProcessResult again = RunHub(home, c.args);
        EXPECT_EQ(again.exitStatus, 0) << again.err;
        EXPECT_EQ(again.err, "");
        EXPECT_EQ(Lines(again.out), wholeLines);
    }
}

}  // namespace
