// A process that holds a lock on a SQLite database for a test.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "support/ChildProcess.h"

namespace testsupport {

// The sqlite3 shell, run on `database`, runs `sql` (a BEGIN of some kind) and
// keeps the transaction open until Release, or for `holdMilliseconds` when
// that is not negative. Its end drops the lock; it writes nothing, so nothing
// is lost.
class SQLiteLockHolder {
public:
    SQLiteLockHolder(const std::filesystem::path& database, const std::string& sql, int holdMilliseconds = -1);
    ~SQLiteLockHolder() { Release(); }
    SQLiteLockHolder(const SQLiteLockHolder&) = delete;
    SQLiteLockHolder& operator=(const SQLiteLockHolder&) = delete;
    // True once the shell said that `sql` succeeded.
    bool Held() const { return mHeld; }
    void Release();

private:
    std::unique_ptr<ChildProcess> mShell;
    bool mHeld = false;
};

}  // namespace testsupport
