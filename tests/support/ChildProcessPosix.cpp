// The POSIX half of ChildProcess: fork and execve, three pipes whose parent
// ends are owned by UniqueFd (so a throw leaks none), poll for the waits.
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "krocore/filesupport/UniqueFd.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace testsupport {

using krocore::filesupport::UniqueFd;
using Clock = std::chrono::steady_clock;

namespace {

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

// Close-on-exec, so that no other child inherits this one's ends and keeps
// them open.
Pipe MakePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe2 failed: ") + std::strerror(errno));
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// The flags already set are read first and kept, since F_SETFL replaces them as a whole.
void SetNonBlocking(const UniqueFd& fd) { ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) | O_NONBLOCK); }

// This process's environment with `changes` applied, as "NAME=value" texts.
std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& changes) {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        // The split is at the first "=", so "A=b=c" gives the name A and the value "b=c". An entry
        // without "=" is dropped.
        if (equals) merged[std::string(*entry, static_cast<size_t>(equals - *entry))] = equals + 1;
    }
    for (const auto& [name, value] : changes) {
        if (value.empty())
            merged.erase(name);
        else
            merged[name] = value;
    }
    std::vector<std::string> texts;
    for (const auto& [name, value] : merged) texts.push_back(name + "=" + value);
    return texts;
}

// The pointers lead into `texts`, which must outlive them and stay unchanged until execve. The
// null at the end is how execve finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(&text[0]);
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

struct ChildProcess::Platform {
    // Set only once fork has succeeded. A constructor that throws skips ~ChildProcess, so Kill
    // does not run with -1, which kill() takes as every process it may signal.
    pid_t pid = -1;
    int status = 0;
    // Once the child is reaped the system may give its pid to another process, so Signal and Kill
    // check this before they send anything.
    bool reaped = false;
    UniqueFd in;
    UniqueFd out;
    UniqueFd err;
    std::string pendingInput;
    bool keepInputOpen = false;

    // Writes what the pipe takes of the pending input; closes standard input
    // when nothing is left and it is not to be kept open.
    void FeedInput() {
        // Standard input is non-blocking, so this goes on until the pipe is full (EAGAIN) and
        // leaves the rest in `pendingInput` for a later Pump.
        while (in.Valid() && !pendingInput.empty()) {
            const ssize_t written = ::write(in.Get(), pendingInput.data(), pendingInput.size());
            if (written > 0) {
                pendingInput.erase(0, static_cast<size_t>(written));
            } else if (written < 0 && errno == EINTR) {
                continue;
            } else {
                if (written < 0 && errno != EAGAIN) in.Reset();  // the child closed its end
                return;
            }
        }
        if (in.Valid() && pendingInput.empty() && !keepInputOpen) in.Reset();
    }

    // One round: waits up to `timeoutMs` (-1: no limit) for output or room for
    // input, then moves what is ready. kClosed once both outputs are closed.
    enum PumpResult { kClosed, kNothingReady, kMoved };
    PumpResult Pump(int timeoutMs, std::string& outText, std::string& errText) {
        pollfd fds[3];
        nfds_t count = 0;
        // Gives the index of the descriptor in `fds`, or -1 for one that is closed, so later steps
        // can tell which results are theirs.
        auto watch = [&](const UniqueFd& fd, short events) {
            if (!fd.Valid()) return -1;
            fds[count] = pollfd{fd.Get(), events, 0};
            return static_cast<int>(count++);
        };
        const int outAt = watch(out, POLLIN);
        const int errAt = watch(err, POLLIN);
        // Room for input is watched only while some is pending; an idle pipe is nearly always
        // writable and would make poll return at once, over and over.
        const int inAt = pendingInput.empty() ? -1 : watch(in, POLLOUT);
        if (outAt < 0 && errAt < 0) return kClosed;
        const int ready = ::poll(fds, count, timeoutMs);
        if (ready <= 0) return kNothingReady;  // EINTR included: the caller asks again
        auto drain = [&](int at, UniqueFd& fd, std::string& into) {
            // POLLHUP can come without POLLIN when the child has closed its end. The read then
            // returns 0, which is what closes our end and leads to kClosed.
            if (at < 0 || !(fds[at].revents & (POLLIN | POLLHUP | POLLERR))) return;
            char buffer[65536];
            const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
            if (got > 0)
                into.append(buffer, static_cast<size_t>(got));
            else if (got == 0 || (errno != EAGAIN && errno != EINTR))
                fd.Reset();
        };
        drain(outAt, out, outText);
        drain(errAt, err, errText);
        // Errors count as well as room: when the child has closed its end, the write in FeedInput
        // fails and closes ours.
        if (inAt >= 0 && fds[inAt].revents) FeedInput();
        return out.Valid() || err.Valid() ? kMoved : kClosed;
    }

    // With `block` false, waitpid returns 0 for a child that still runs, and this returns false.
    // Once reaped, `status` stays as it is and later calls return true without asking the system.
    bool Reap(bool block) {
        if (reaped) return true;
        pid_t done;
        while ((done = ::waitpid(pid, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
        }
        if (done != pid) return false;
        reaped = true;
        return true;
    }
};

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                           const std::string& input, bool keepInputOpen)
    : mPlatform(new Platform) {
    if (argv.empty()) throw std::invalid_argument("ChildProcess: no program");
    // A child that goes away while we still write must not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    // The argument, environment and message texts are made before fork, because the child may not
    // allocate memory between fork and execve.
    std::vector<std::string> args = argv;
    std::vector<std::string> environment = ChildEnvironment(env);
    std::vector<char*> argPointers = Pointers(args);
    std::vector<char*> envPointers = Pointers(environment);
    const std::string execFailed = "ChildProcess: cannot run " + argv[0] + "\n";

    Pipe in = MakePipe(), out = MakePipe(), err = MakePipe();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
    if (pid == 0) {
        // Only async-signal-safe calls from here on; dup2 clears close-on-exec.
        if (::dup2(in.read.Get(), 0) < 0 || ::dup2(out.write.Get(), 1) < 0 || ::dup2(err.write.Get(), 2) < 0)
            ::_exit(127);
        ::execve(argPointers[0], argPointers.data(), envPointers.data());
        if (::write(2, execFailed.data(), execFailed.size()) < 0) {
        }
        ::_exit(127);
    }
    // The parent keeps only its own three ends. Its copies of the child's ends close with the
    // local pipes when the constructor returns; were they kept, the outputs would never reach
    // their end.
    Platform& p = *mPlatform;
    p.pid = pid;
    p.in = std::move(in.write);
    p.out = std::move(out.read);
    p.err = std::move(err.read);
    // Must come before FeedInput, which would otherwise block on an input larger than the pipe.
    // The child's ends are not affected.
    SetNonBlocking(p.in);
    SetNonBlocking(p.out);
    SetNonBlocking(p.err);
    p.pendingInput = input;
    p.keepInputOpen = keepInputOpen;
    p.FeedInput();
}

ChildProcess::~ChildProcess() { Kill(); }

bool ChildProcess::WaitFor(Stream stream, const std::string& text, std::chrono::milliseconds limit) {
    const std::string& seen = stream == Stream::kOut ? mOut : mErr;
    const auto until = Clock::now() + limit;
    // The search covers the output since the start, so a text that an earlier call found is found
    // again at once, without reading.
    while (seen.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        // The time left is cut to whole milliseconds, so less than one counts as none. This also
        // keeps a negative value from poll, which would wait without limit.
        if (left <= 0) return false;
        if (mPlatform->Pump(static_cast<int>(left), mOut, mErr) == Platform::kClosed)
            return seen.find(text) != std::string::npos;
    }
    return true;
}

bool ChildProcess::Wait(std::chrono::milliseconds limit) {
    Platform& p = *mPlatform;
    // Overrides the constructor's choice: a child that reads its input to the end would otherwise
    // never finish. Input still pending is written first, by FeedInput here or in Pump.
    p.keepInputOpen = false;
    p.FeedInput();
    const auto until = Clock::now() + limit;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        if (p.Pump(static_cast<int>(left), mOut, mErr) == Platform::kClosed) break;
    }
    // A child may close its outputs while input is still pending. Closing the pipe lets it see the
    // end of its input before the blocking reap.
    p.in.Reset();
    return p.Reap(true);
}

bool ChildProcess::Signal(int signal) {
    Platform& p = *mPlatform;
    if (p.reaped) return false;
    return ::kill(p.pid, signal) == 0;
}

bool ChildProcess::Kill() {
    Platform& p = *mPlatform;
    if (p.reaped) return false;
    ::kill(p.pid, SIGKILL);
    // Reaping first is what makes `status` final for the answer below. The output is still in the
    // pipes after the child has gone.
    p.Reap(true);
    // Keep what was written before the end, without waiting for more.
    while (p.Pump(0, mOut, mErr) == Platform::kMoved) {
    }
    p.in.Reset();
    p.out.Reset();
    p.err.Reset();
    // A child that exited with 3 just before the signal keeps that status, so the result is false.
    return WIFSIGNALED(p.status) && WTERMSIG(p.status) == SIGKILL;
}

bool ChildProcess::Running() const {
    // Reaps a child that has ended, so ExitStatus has its status from then on.
    return !mPlatform->reaped && !mPlatform->Reap(false);
}

// Does not ask the system: the result stays -1 until Wait, Kill or Running has reaped the child. A
// child ended by SIGKILL gives 128 + 9 = 137.
int ChildProcess::ExitStatus() const {
    const Platform& p = *mPlatform;
    if (!p.reaped) return -1;
    return WIFEXITED(p.status) ? WEXITSTATUS(p.status) : 128 + WTERMSIG(p.status);
}

}  // namespace testsupport
