/*
 * Holds a SQLite lock from inside the test process, using a second thread with its own connection.
 * The constructor starts the thread and waits for its answer, and Release wakes and joins it. The
 * flags in Holder pass between the two threads under its mutex.
 */
#include "support/LockHolder.h"

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace testsupport {

// The lock is held by a connection on a thread of its own, which ends at the
// release or after the hold time.
struct SQLiteLockHolder::Holder {
    std::mutex mutex;
    std::condition_variable changed;
    bool answered = false;
    bool held = false;
    bool released = false;
    std::thread thread;
};

SQLiteLockHolder::SQLiteLockHolder(const std::filesystem::path& database, const std::string& sql,
                                   int holdMilliseconds)
    : mHolder(new Holder) {
    Holder& holder = *mHolder;
    // `database` and `sql` are copied because the constructor may give up waiting while the thread
    // still uses them. Holder is captured by reference, so the thread must be joined before it is
    // destroyed.
    holder.thread = std::thread([&holder, database, sql, holdMilliseconds] {
        sqlite3* db = nullptr;
        const bool held = sqlite3_open_v2(database.u8string().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                          sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        std::unique_lock<std::mutex> lock(holder.mutex);
        holder.answered = true;
        holder.held = held;
        holder.changed.notify_all();
        // Checking the flag means a release made before the wait begins is not missed.
        const auto released = [&holder] { return holder.released; };
        if (holdMilliseconds < 0)
            holder.changed.wait(lock, released);
        else
            holder.changed.wait_for(lock, std::chrono::milliseconds(holdMilliseconds), released);
        lock.unlock();
        // Closing with the transaction open rolls it back: nothing was written.
        sqlite3_close_v2(db);
    });
    std::unique_lock<std::mutex> lock(holder.mutex);
    // On a timeout `held` is still false, so the lock is reported as not held.
    holder.changed.wait_for(lock, std::chrono::seconds(10), [&holder] { return holder.answered; });
    mHeld = holder.held;
}

void SQLiteLockHolder::Release() {
    // After the first join the thread is no longer joinable, so the destructor may call this
    // again.
    if (!mHolder || !mHolder->thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mHolder->mutex);
        mHolder->released = true;
    }
    mHolder->changed.notify_all();
    mHolder->thread.join();
}

SQLiteLockHolder::~SQLiteLockHolder() { Release(); }

}  // namespace testsupport
