// The stop request's Win32 half, under Wine as on Windows: Ctrl+C sent to a
// console of the test's own reaches the installed handler and is noted, not
// obeyed; the events a test cannot make the system send here (Ctrl+Break,
// which Wine does not generate, and a closed console window, a log-off or a
// shut-down) are given to the installed routine on a thread of its own, as the
// system gives them. The request is once per process, so each case runs in a
// process of its own (a death test).
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "krocore/process/StopRequest.h"
#include "process/StopHandlerWin32.h"

namespace {

using krocore::process::InstallStopHandlers;
using krocore::process::NoteConsoleEvent;
using krocore::process::StopCause;
using krocore::process::StopStatus;

[[noreturn]] void EndWith(const std::string& wrong) {
    std::fputs(wrong.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(wrong.empty() ? StopStatus() : 1);
}

// Waits for a stop to be noted (a minute at most: Wine under load is slow to
// start the handler's thread).
bool StopNoted() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (StopStatus() == 0 && std::chrono::steady_clock::now() < until) ::Sleep(10);
    return StopStatus() != 0;
}

TEST(StopRequest, CtrlCOnTheConsoleIsNotedNotObeyed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // A console of its own, so that the event reaches no other process.
            ::FreeConsole();
            if (!::AllocConsole()) EndWith("no console; ");
            // Ctrl+C handled again, should this process have been started ignoring it.
            ::SetConsoleCtrlHandler(nullptr, FALSE);
            InstallStopHandlers();
            if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
                EndWith("the console does not send Ctrl+C (error " + std::to_string(::GetLastError()) + "); ");
            // Without the handler the system's own would end the process here.
            if (!StopNoted()) EndWith("no stop noted; ");
            EndWith(std::strcmp(StopCause(), "Ctrl+C") == 0 ? "" : std::string("cause \"") + StopCause() + "\"; ");
        },
        testing::ExitedWithCode(130), "");
}

TEST(StopRequest, EachConsoleEventGivenToTheInstalledRoutineIsNoted) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        DWORD event;
        int status;
        const char* cause;
        bool holdsItsThread;  // the system ends the process once it returns
    };
    const Case cases[] = {
        {CTRL_BREAK_EVENT, 130, "Ctrl+Break", false},
        {CTRL_CLOSE_EVENT, 129, "the console window closing", true},
        {CTRL_LOGOFF_EVENT, 129, "the console window closing", true},
        {CTRL_SHUTDOWN_EVENT, 129, "the console window closing", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        EXPECT_EXIT(
            {
                InstallStopHandlers();
                // Removing a routine fails unless it is installed.
                if (!::SetConsoleCtrlHandler(&NoteConsoleEvent, FALSE)) EndWith("the routine is not the one installed; ");
                InstallStopHandlers();
                // Not an event it knows: left to the next handler.
                if (NoteConsoleEvent(0x7f) != FALSE || StopStatus() != 0) EndWith("an unknown event was taken; ");
                std::atomic<int> returned{-1};
                std::thread handler([&] { returned = NoteConsoleEvent(c.event); });
                if (!StopNoted()) EndWith("no stop noted; ");
                std::string wrong;
                if (c.holdsItsThread) {
                    // The main thread ends the process, with the stop's
                    // status, while the routine still holds its thread.
                    if (returned != -1) wrong += "the routine returned before the process could end; ";
                    handler.detach();
                } else {
                    handler.join();
                    if (returned != TRUE) wrong += "the routine did not take the event; ";
                    // The first request counts.
                    NoteConsoleEvent(CTRL_C_EVENT);
                }
                if (std::strcmp(StopCause(), c.cause) != 0) wrong += std::string("cause \"") + StopCause() + "\"; ";
                EndWith(wrong);
            },
            testing::ExitedWithCode(c.status), "");
    }
}

}  // namespace
