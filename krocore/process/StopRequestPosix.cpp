// The POSIX half of the stop request: sigaction without SA_RESTART, so that a
// read of an answer returns at once instead of waiting on.
#include <signal.h>

#include <csignal>
#include <initializer_list>

#include "krocore/process/StopRequest.h"

namespace krocore {
namespace process {

namespace {

volatile std::sig_atomic_t gSignal = 0;

extern "C" void NoteStop(int signal) {
    // The first request counts; a second Ctrl+C while the project finishes
    // changes nothing.
    if (gSignal == 0) gSignal = signal;
}

}  // namespace

void InstallStopHandlers() {
    struct sigaction action {};
    action.sa_handler = &NoteStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

int StopStatus() { return gSignal == 0 ? 0 : 128 + gSignal; }

const char* StopCause() {
    switch (gSignal) {
        case 0: return "";
        case SIGINT: return "Ctrl+C (SIGINT)";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "the terminal closing (SIGHUP)";
        default: return "a signal";
    }
}

}  // namespace process
}  // namespace krocore
