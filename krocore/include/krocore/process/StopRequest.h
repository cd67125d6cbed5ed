// A graceful stop, for both programs. Ctrl+C, SIGTERM and a closed terminal
// (SIGHUP) on Linux; Ctrl+C, Ctrl+Break and a closed console window on
// Windows. The handler only notes the request: the program looks at it at its
// safe points (between projects, between the steps that change a folder), so
// the work in progress is finished first, and nothing of SQLite or libgit2
// runs inside a handler. A system call waiting on a terminal or pipe is
// interrupted (EINTR) rather than restarted, so a question waiting for its
// answer is given up at once.
#pragma once

namespace krocore {
namespace process {

// Installs the handlers; once, at start-up.
void InstallStopHandlers();

// 0 while no stop was asked for; afterwards the exit status the program ends
// with, by the shell's convention 128 + the signal's number (130 after Ctrl+C
// or Ctrl+Break, 143 after SIGTERM, 129 after SIGHUP or a closed console
// window). The first request counts.
int StopStatus();

// What asked for the stop, for the console ("Ctrl+C (SIGINT)"); empty while none did.
const char* StopCause();

}  // namespace process
}  // namespace krocore
