#include "SQLiteHandles.h"

namespace krostorage {
namespace git {

SQLiteDatabase OpenSQLiteDatabase(const std::string& path, int flags, std::string& error) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // SQLite hands out a connection even when opening fails; it must be closed.
    SQLiteDatabase db(raw);
    if (rc != SQLITE_OK) {
        error = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        return SQLiteDatabase();
    }
    return db;
}

SQLiteStatement PrepareStatement(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return SQLiteStatement();
    }
    return SQLiteStatement(raw);
}

int ExecuteSQL(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

}  // namespace git
}  // namespace krostorage
