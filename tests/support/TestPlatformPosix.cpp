/*
 * Answers the platform questions for POSIX, mostly with constants; whether file modes bind depends
 * on the effective user. Work that needs an ordinary user runs in a forked child when the tests
 * are root.
 */
#include "support/TestPlatform.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

bool RunningAsRoot() { return ::geteuid() == 0; }

bool ModesDenyAccess() { return !RunningAsRoot(); }

bool PlatformMakesSymlinks() { return true; }

bool CanRunUnixTools() { return true; }

bool PathsAreBytes() { return true; }

bool PlatformHasPosixDevices() { return true; }

bool PlatformHasPosixUsers() { return true; }

bool PlatformHasFifos() { return true; }

bool MakeFifo(const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

void SetEnvironment(const char* name, const char* value) {
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

std::filesystem::path SelfPath() { return std::filesystem::read_symlink("/proc/self/exe"); }

// Only the child's exit status comes back: what `work` changes in memory, test failures included,
// stays in the child.
bool AsUnprivilegedUser(const std::function<bool()>& work) {
    if (!RunningAsRoot()) return work();
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first, since without root the process could no longer change it.
        const bool ok = ::setgid(65534) == 0 && ::setuid(65534) == 0 && work();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal counts as false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testsupport
