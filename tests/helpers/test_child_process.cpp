// The child-process helper the other suites run the tools with: input and
// output whole and apart, the environment as asked, a program that cannot run,
// kills, waits with a limit, and no descriptor left behind.
#include <dirent.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "support/ChildProcess.h"

namespace {

using testsupport::ChildProcess;
using testsupport::ProcessResult;
using testsupport::RunProcess;

// The count includes "." and ".." and the descriptor opendir itself holds, so only the difference
// between two calls means anything. It is -1 when /proc/self/fd cannot be listed.
int OpenDescriptors() {
    int count = 0;
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) return -1;
    while (readdir(folder)) ++count;
    closedir(folder);
    return count;
}

TEST(ChildProcess, InputLargerThanAPipeComesBackWhole) {
    std::string input;
    // 300000 bytes is more than a Linux pipe holds by default (64 KiB), so cat blocks on its
    // output unless that is read while input is still being written.
    for (int i = 0; input.size() < 300000; ++i) input += std::to_string(i) + "\n";
    const ProcessResult result = RunProcess({"/bin/cat"}, input);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, input);
    EXPECT_EQ(result.err, "");
}

TEST(ChildProcess, EnvironmentIsChangedAsAskedAndTheStreamsStayApart) {
    // ${HOME:-unset} prints "unset" for an empty HOME as well as a missing one, so either result
    // of passing "" is accepted.
    const ProcessResult result =
        RunProcess({"/bin/sh", "-c", "echo \"$ADDED-${HOME:-unset}\"; echo to-err >&2; exit 3"}, "",
                   {{"ADDED", "value"}, {"HOME", ""}});
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_EQ(result.out, "value-unset\n");
    EXPECT_EQ(result.err, "to-err\n");
}

TEST(ChildProcess, ProgramThatCannotRunEndsWith127AndSaysSo) {
    const ProcessResult result = RunProcess({"/nonexistent/program"});
    EXPECT_EQ(result.exitStatus, 127);
    EXPECT_NE(result.err.find("cannot run /nonexistent/program"), std::string::npos) << result.err;
}

TEST(ChildProcess, KillEndsARunningChildOnly) {
    ChildProcess running({"/bin/sleep", "30"});
    EXPECT_TRUE(running.Running());
    EXPECT_TRUE(running.Kill());
    EXPECT_FALSE(running.Running());
    // A child ended by a signal reports 128 plus its number: SIGKILL is 9, so 137.
    EXPECT_EQ(running.ExitStatus(), 128 + 9);

    ChildProcess done({"/bin/sh", "-c", "echo bye"});
    EXPECT_TRUE(done.Wait());
    // After the child was reaped Kill has nothing to end: it returns false and the real exit
    // status, 0, stays.
    EXPECT_FALSE(done.Kill());
    EXPECT_EQ(done.ExitStatus(), 0);
    EXPECT_EQ(done.Out(), "bye\n");
}

TEST(ChildProcess, OutputIsSeenAsItComesWhileInputStaysOpen) {
    ChildProcess child({"/bin/cat"}, {}, "first\n", true);
    EXPECT_TRUE(child.WaitFor(ChildProcess::Stream::kOut, "first\n", std::chrono::seconds(10)));
    EXPECT_FALSE(child.WaitFor(ChildProcess::Stream::kErr, "never", std::chrono::milliseconds(50)));
    // cat ends only at the end of its input, which Wait gives it.
    EXPECT_TRUE(child.Wait(std::chrono::seconds(10)));
    EXPECT_EQ(child.ExitStatus(), 0);
}

TEST(ChildProcess, WaitWithALimitLeavesASlowChildRunning) {
    ChildProcess slow({"/bin/sleep", "30"});
    EXPECT_FALSE(slow.Wait(std::chrono::milliseconds(50)));
    EXPECT_TRUE(slow.Running());
    // -1 stands for "no exit status yet".
    EXPECT_EQ(slow.ExitStatus(), -1);
}

TEST(ChildProcess, NoDescriptorIsLeftOpen) {
    const int before = OpenDescriptors();
    ASSERT_GT(before, 0);
    // Each round takes three ways out: destroyed while running, ended normally, and never started.
    // Twenty rounds make even one leaked descriptor per round plain.
    for (int i = 0; i < 20; ++i) {
        ChildProcess killed({"/bin/sleep", "30"});
        RunProcess({"/bin/cat"}, "x");
        RunProcess({"/nonexistent/program"});
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
