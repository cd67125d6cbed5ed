// The stop request's POSIX half: each stop signal is noted, not obeyed, with
// the status and cause the programs end with; the first request counts; and a
// read waiting on a pipe or terminal is given up, not restarted, so that a
// question waiting for its answer ends at once. The request is once per
// process, so each case runs in a process of its own (a death test).
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "krocore/process/StopRequest.h"

namespace {

using krocore::process::InstallStopHandlers;
using krocore::process::StopCause;
using krocore::process::StopStatus;

// Ends the process with the stop's status when `wrong` is empty, else says
// what is wrong and ends with 1.
[[noreturn]] void EndWith(const std::string& wrong) {
    std::fputs(wrong.c_str(), stderr);
    std::_Exit(wrong.empty() ? StopStatus() : 1);
}

TEST(StopRequest, EachSignalIsNotedWithItsStatusAndCauseAndTheFirstCounts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        int signal;
        int later;  // sent after it, changes nothing
        const char* cause;
    };
    const Case cases[] = {
        {SIGINT, SIGTERM, "Ctrl+C (SIGINT)"},
        {SIGTERM, SIGHUP, "SIGTERM"},
        {SIGHUP, SIGINT, "the terminal closing (SIGHUP)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        EXPECT_EXIT(
            {
                std::string wrong;
                InstallStopHandlers();
                if (StopStatus() != 0 || *StopCause() != '\0') wrong += "a stop before any signal; ";
                raise(c.signal);
                raise(c.later);
                if (std::strcmp(StopCause(), c.cause) != 0) wrong += std::string("cause \"") + StopCause() + "\"; ";
                EndWith(wrong);
            },
            testing::ExitedWithCode(128 + c.signal), "");
    }
}

TEST(StopRequest, AReadWaitingForInputIsGivenUpNotRestarted) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(20);  // a restarted read would wait for ever: SIGALRM ends it, and the case fails
            InstallStopHandlers();
            int fds[2];
            if (pipe(fds) != 0) EndWith("no pipe; ");
            std::atomic<bool> done{false};
            const pthread_t reader = pthread_self();
            // Sent until one lands while the read waits.
            std::thread sender([&] {
                while (!done) {
                    pthread_kill(reader, SIGTERM);
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            });
            char byte = 0;
            const ssize_t got = read(fds[0], &byte, 1);
            const int error = errno;
            done = true;
            sender.join();
            EndWith(got == -1 && error == EINTR ? "" : "the read ended otherwise than with EINTR; ");
        },
        testing::ExitedWithCode(128 + SIGTERM), "");
}

}  // namespace
