// The console control handler that InstallStopHandlers installs on Windows.
// Private to the core layer: its tests run it as the system does, on a thread
// of its own, for the events a test cannot make the system send (Ctrl+Break
// and a closed console window, under Wine).
#pragma once

#include <windows.h>

namespace krocore {
namespace process {

BOOL WINAPI NoteConsoleEvent(DWORD event);

}  // namespace process
}  // namespace krocore
