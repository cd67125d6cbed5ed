// The Win32 half of the stop request: a console control handler. Windows runs
// it on a thread of its own; for a closed window, a log-off or a shut-down it
// ends the process once the handler returns, so the handler waits there (the
// system allows about five seconds) while the main thread finishes its project
// and ends the process itself.
#include <windows.h>

#include <atomic>

#include "krocore/process/StopRequest.h"
#include "process/StopHandlerWin32.h"

namespace krocore {
namespace process {

namespace {

struct Stop {
    int status;
    const char* cause;
};

constexpr Stop kCtrlC{130, "Ctrl+C"};
constexpr Stop kCtrlBreak{130, "Ctrl+Break"};
constexpr Stop kClosing{129, "the console window closing"};

// One atomic for both the status and its cause, so that a reader on the main
// thread never sees the one without the other.
std::atomic<const Stop*> gStop{nullptr};

constexpr DWORD kCloseWaitMilliseconds = 4500;

}  // namespace

BOOL WINAPI NoteConsoleEvent(DWORD event) {
    const Stop* stop = nullptr;
    switch (event) {
        case CTRL_C_EVENT: stop = &kCtrlC; break;
        case CTRL_BREAK_EVENT: stop = &kCtrlBreak; break;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: stop = &kClosing; break;
        default: return FALSE;
    }
    // The first request counts.
    const Stop* none = nullptr;
    gStop.compare_exchange_strong(none, stop);
    if (stop == &kClosing) ::Sleep(kCloseWaitMilliseconds);
    return TRUE;
}

void InstallStopHandlers() { ::SetConsoleCtrlHandler(&NoteConsoleEvent, TRUE); }

int StopStatus() {
    const Stop* stop = gStop.load();
    return stop ? stop->status : 0;
}

const char* StopCause() {
    const Stop* stop = gStop.load();
    return stop ? stop->cause : "";
}

}  // namespace process
}  // namespace krocore
