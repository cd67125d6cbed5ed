/*
 * Answers the platform questions for Windows with constants, so callers take the path without
 * FIFOs, modes or symbolic links.
 */
#include "support/TestPlatform.h"

#include <windows.h>

#include <cstdlib>

namespace testsupport {

bool RunningAsRoot() { return false; }

bool ModesDenyAccess() { return false; }

bool PlatformMakesSymlinks() { return false; }

bool CanRunUnixTools() { return false; }

bool PathsAreBytes() { return false; }

bool PlatformHasPosixDevices() { return false; }

bool PlatformHasPosixUsers() { return false; }

bool PlatformHasFifos() { return false; }

bool MakeFifo(const std::filesystem::path& /*path*/) { return false; }

// An empty value removes the variable here, so null and "" act alike.
void SetEnvironment(const char* name, const char* value) { ::_putenv_s(name, value ? value : ""); }

std::filesystem::path SelfPath() {
    // Sized for extended-length paths, well beyond MAX_PATH.
    std::wstring buffer(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // The returned length leaves out the terminator, so this cuts the unused tail.
    buffer.resize(length);
    return std::filesystem::path(buffer);
}

bool AsUnprivilegedUser(const std::function<bool()>& work) { return work(); }

}  // namespace testsupport
