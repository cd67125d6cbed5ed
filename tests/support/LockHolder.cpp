#include "support/LockHolder.h"

#include <chrono>

#include "support/TestSupport.h"

namespace testsupport {

namespace {

const char kHeldMark[] = "lock-held";

}  // namespace

SQLiteLockHolder::SQLiteLockHolder(const std::filesystem::path& database, const std::string& sql,
                                   int holdMilliseconds) {
    // -bail: a failing `sql` ends the shell before it can say the lock is held.
    std::string script = sql + ";\nSELECT '" + kHeldMark + "';\n";
    // A timed hold: the shell sleeps, then reads the end of its input and ends.
    if (holdMilliseconds >= 0) script += ".shell sleep " + std::to_string(holdMilliseconds / 1000.0) + "\n";
    mShell = std::make_unique<ChildProcess>(std::vector<std::string>{Sqlite3Program(), "-bail", database.string()},
                                            std::map<std::string, std::string>{}, script, holdMilliseconds < 0);
    mHeld = mShell->WaitFor(ChildProcess::Stream::kOut, kHeldMark, std::chrono::seconds(10));
}

void SQLiteLockHolder::Release() {
    if (mShell) mShell->Kill();
    mShell.reset();
}

}  // namespace testsupport
