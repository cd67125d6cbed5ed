// The few things the tests do differently on POSIX and on Windows, behind one
// header (TestPlatformPosix.cpp, TestPlatformWin32.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace testsupport {

// True when running as root on POSIX, who may read and write any file; never on Windows.
bool RunningAsRoot();
// True when a file's or folder's mode keeps its owner from reading or writing
// it (POSIX, not as root); Windows has no such modes.
bool ModesDenyAccess();
// Whether folders can hold FIFOs (POSIX; not Windows).
bool PlatformHasFifos();
// Makes a FIFO at `path`; false where the platform has none in its folders.
bool MakeFifo(const std::filesystem::path& path);
// Whether std::filesystem makes symbolic links here (POSIX; not the Windows
// build, whose C++ library has no such call and whose users need a privilege).
bool PlatformMakesSymlinks();
// Whether a path is a string of bytes that need not be UTF-8 (POSIX); on
// Windows a path is UTF-16 text.
bool PathsAreBytes();
// Whether the POSIX device files and folders (/dev/full, /dev/zero, /proc)
// exist (not on Windows).
bool PlatformHasPosixDevices();
// Whether the process's user is found through the POSIX user database and its
// HOME and XDG variables (not on Windows, which has known folders instead).
bool PlatformHasPosixUsers();
// Whether this program can run the machine's git and sqlite3 and read their
// exit status (not a Windows program under Wine, which cannot wait for them).
bool CanRunUnixTools();
// Sets an environment variable of this process (unsets it for a null value).
void SetEnvironment(const char* name, const char* value);
// The path of this test program.
std::filesystem::path SelfPath();
// Runs `work` as an unprivileged user: on POSIX as root in a child process
// that gives root up; otherwise here. True when `work` returned true.
bool AsUnprivilegedUser(const std::function<bool()>& work);

// Seconds since 1970 of a UTC time "YYYY-MM-DDThh:mm:ss"; -1 for another text.
int64_t ParseUtcSeconds(const std::string& iso);

}  // namespace testsupport
