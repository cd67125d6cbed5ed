// The Win32 half of the stop request: a console control handler. Windows runs
// it on a thread of its own; for a closed window, a log-off or a shut-down it
// ends the process once the handler returns, so the handler waits there (the
// system allows about five seconds) while the main thread finishes its project
// and ends the process itself.
#include <windows.h>

#include <atomic>

#include "stopRequest.h"

namespace tandrels {

namespace {

std::atomic<int> gStatus{0};
std::atomic<const char*> gCause{""};

constexpr DWORD kCloseWaitMilliseconds = 4500;

BOOL WINAPI NoteStop(DWORD event) {
    int status = 0;
    const char* cause = "";
    switch (event) {
        case CTRL_C_EVENT: status = 130; cause = "Ctrl+C"; break;
        case CTRL_BREAK_EVENT: status = 130; cause = "Ctrl+Break"; break;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: status = 129; cause = "the console window closing"; break;
        default: return FALSE;
    }
    int none = 0;
    if (gStatus.compare_exchange_strong(none, status)) gCause = cause;
    if (status == 129) ::Sleep(kCloseWaitMilliseconds);
    return TRUE;
}

}  // namespace

void InstallStopHandlers() { ::SetConsoleCtrlHandler(&NoteStop, TRUE); }

int StopStatus() { return gStatus.load(); }

const char* StopCause() { return gCause.load(); }

}  // namespace tandrels
