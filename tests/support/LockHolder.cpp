#include "support/LockHolder.h"

#include <fcntl.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace testsupport {

SQLiteLockHolder::SQLiteLockHolder(const std::filesystem::path& database, const std::string& sql,
                                   int holdMilliseconds) {
    int ready[2], release[2];
    // Close-on-exec, so the tool run meanwhile does not hold the release end open.
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    if (pipe2(release, O_CLOEXEC) != 0) {
        close(ready[0]);
        close(ready[1]);
        return;
    }
    mPid = fork();
    if (mPid == 0) {
        // Drop every other descriptor, the release ends of earlier holders
        // included: one of those held here would keep that holder alive.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != ready[1] && fd != release[0]) close(fd);
        sqlite3* db = nullptr;
        char status = 'F';
        if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK)
            status = 'L';
        if (write(ready[1], &status, 1) != 1) _exit(1);
        pollfd until{release[0], POLLIN, 0};
        // Ends on the timeout or when the parent closes its end.
        while (poll(&until, 1, holdMilliseconds) < 0 && errno == EINTR) {
        }
        // The process's end drops the lock; nothing was written, so nothing is lost.
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    if (mPid < 0) {
        close(ready[0]);
        close(release[1]);
        return;
    }
    mReleaseFd = release[1];
    pollfd answer{ready[0], POLLIN, 0};
    char status = 0;
    if (poll(&answer, 1, 10000) == 1 && read(ready[0], &status, 1) == 1) mHeld = status == 'L';
    close(ready[0]);
}

void SQLiteLockHolder::Release() {
    if (mReleaseFd >= 0) close(mReleaseFd);
    mReleaseFd = -1;
    if (mPid > 0) {
        int status = 0;
        while (waitpid(mPid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    mPid = -1;
}

SQLiteLockHolder::~SQLiteLockHolder() { Release(); }

}  // namespace testsupport
