// A process that holds a lock on a SQLite database for a test.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace testsupport {

// A child process that opens `database` and runs `sql` (a BEGIN of some kind),
// then keeps the transaction open until Release, or for `holdMilliseconds`
// when that is not negative. Its end drops the lock.
class SQLiteLockHolder {
public:
    SQLiteLockHolder(const std::filesystem::path& database, const std::string& sql, int holdMilliseconds = -1);
    ~SQLiteLockHolder();
    SQLiteLockHolder(const SQLiteLockHolder&) = delete;
    SQLiteLockHolder& operator=(const SQLiteLockHolder&) = delete;
    // True once the child reported that `sql` succeeded.
    bool Held() const { return mHeld; }
    void Release();

private:
    pid_t mPid = -1;
    int mReleaseFd = -1;
    bool mHeld = false;
};

}  // namespace testsupport
