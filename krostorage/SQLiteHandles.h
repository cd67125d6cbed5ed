// One owner each for a SQLite connection and a prepared statement, and a guard
// that resets a statement when the step that used it is done, so that no
// statement keeps a read lock alive.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>

namespace krostorage {
namespace git {

struct SQLiteCloser {
    void operator()(sqlite3* db) const noexcept { sqlite3_close(db); }
};
using SQLiteDatabase = std::unique_ptr<sqlite3, SQLiteCloser>;

struct SQLiteFinalizer {
    void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using SQLiteStatement = std::unique_ptr<sqlite3_stmt, SQLiteFinalizer>;

// Resets and unbinds the statement when the guard goes.
class StatementReset {
public:
    explicit StatementReset(sqlite3_stmt* statement) : mStatement(statement) {}
    ~StatementReset() {
        sqlite3_reset(mStatement);
        sqlite3_clear_bindings(mStatement);
    }
    StatementReset(const StatementReset&) = delete;
    StatementReset& operator=(const StatementReset&) = delete;

private:
    sqlite3_stmt* mStatement;
};

// Opens `path` with `flags`. On failure the handle is closed and `error` holds
// SQLite's message (or, for a path past SQLite's limit, words that say so);
// the result is then empty.
SQLiteDatabase OpenSQLiteDatabase(const std::string& path, int flags, std::string& error);

// Prepares `sql`; empty on failure (the connection's message tells why).
SQLiteStatement PrepareStatement(sqlite3* db, const char* sql);

// Runs statements without results; SQLite's result code.
int ExecuteSQL(sqlite3* db, const char* sql);

}  // namespace git
}  // namespace krostorage
