/*
 * Starts the tool through a shell that reports its process id on standard error, then reads that
 * line back so that signals can reach the tool.
 */
#include "crash/RunningTool.h"

#include <signal.h>
#include <sys/types.h>

#include <cstdlib>

#include "crash/Harness.h"

namespace crash {

namespace {
const char* const kPidMark = "tool pid ";
}

RunningTool::RunningTool(const std::filesystem::path& home, const std::string& answers) {
    mProcess = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{"/bin/sh", "-c", std::string("echo \"") + kPidMark + "$$\" >&2; exec \"$0\"",
                                 ToolUnderTest()},
        ToolEnvironment(home), answers);
    if (!mProcess->WaitFor(testsupport::ChildProcess::Stream::kErr, "\n", std::chrono::seconds(30))) return;
    const std::string& err = mProcess->Err();
    const size_t at = err.find(kPidMark);
    if (at != std::string::npos) mPid = std::atoi(err.c_str() + at + std::string(kPidMark).size());
}

bool RunningTool::Signal(int signal) {
    // The check on mPid matters: kill with 0 would signal the test's own process group.
    if (mPid <= 0 || !mProcess->Running()) return false;
    return ::kill(mPid, signal) == 0;
}

std::string RunningTool::Err() const {
    const std::string& err = mProcess->Err();
    const size_t end = err.find('\n');
    return end == std::string::npos ? std::string() : err.substr(end + 1);
}

}  // namespace crash
