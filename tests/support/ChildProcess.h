// A program run as a child of a test: its arguments, changes to its
// environment and the bytes of its standard input are given; its standard
// output and error are captured as it runs. The child is killed and reaped
// when the object goes, so none outlives its test. The operating system's
// halves are in ChildProcessPosix.cpp and ChildProcessWin32.cpp.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
    int exitStatus = -1;  // the exit code; 128 + signal when killed by a signal
    std::string out;
    std::string err;
};

class ChildProcess {
public:
    enum class Stream { kOut, kErr };

    // Starts the program at the path argv[0] with `argv`. `env` entries are set
    // (an empty value unsets) on top of this process's environment. `input` is
    // written to the child's standard input as far as the pipe takes it at
    // once, the rest whenever this object waits; standard input is then closed,
    // unless `keepInputOpen`. Throws std::runtime_error when the child cannot
    // be started; a program that cannot be run ends with status 127.
    ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                 const std::string& input = std::string(), bool keepInputOpen = false);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads the child's output until `text` shows up in `stream` (true), or
    // until the child closes both outputs or `limit` passes (false).
    bool WaitFor(Stream stream, const std::string& text, std::chrono::milliseconds limit);
    // Closes standard input once the input given is written, reads both
    // outputs to their end and reaps the child. False when `limit` passes
    // first; the child then goes on running.
    bool Wait(std::chrono::milliseconds limit = std::chrono::hours(1));
    // Ends the child at once (SIGKILL), reaps it and keeps what it had
    // written. True when this ended it, false when it had ended by itself.
    bool Kill();
    // Sends `signal` to the child while it runs (POSIX only: false on
    // Windows, and when the child had ended).
    bool Signal(int signal);

    bool Running() const;
    int ExitStatus() const;  // as in ProcessResult; -1 while running
    const std::string& Out() const { return mOut; }
    const std::string& Err() const { return mErr; }

private:
    struct Platform;
    std::unique_ptr<Platform> mPlatform;
    std::string mOut;
    std::string mErr;
};

// Runs the program to its end (see ChildProcess) and returns what it did. A
// child still running after `limit` is killed (status 128 + 9).
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input = std::string(),
                         const std::map<std::string, std::string>& env = {},
                         std::chrono::milliseconds limit = std::chrono::hours(1));

}  // namespace testsupport
