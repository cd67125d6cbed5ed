// A graceful stop. Ctrl+C, SIGTERM and a closed terminal (SIGHUP) on Linux;
// Ctrl+C, Ctrl+Break and a closed console window on Windows: the handler only
// notes the request, and the walk looks at it between projects, so the
// project being worked on is finished first. A question waiting for its
// answer is given up at once (the read is interrupted).
#pragma once

namespace tandrels {

// Installs the handlers; once, at start-up.
void InstallStopHandlers();

// 0 while no stop was asked for; afterwards the exit status the tool ends
// with, by the shell's convention 128 + the signal's number (130 after Ctrl+C,
// 143 after SIGTERM, 129 after SIGHUP or a closed console window).
int StopStatus();

// What asked for the stop, for the console ("Ctrl+C (SIGINT)"); empty while none did.
const char* StopCause();

}  // namespace tandrels
