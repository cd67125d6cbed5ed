#include "SQLiteHandles.h"

#include <filesystem>

namespace krostorage {
namespace git {

namespace {

// SQLite opens no database whose full path, with room for a journal's
// suffix, passes its file layer's limit (512 bytes on Unix), and says only
// "unable to open database file". The words for that case, else empty.
std::string PathTooLong(const std::string& path) {
    const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (!vfs || path.compare(0, 5, "file:") == 0) return std::string();
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(std::filesystem::u8path(path), ec);
    const size_t bytes = ec ? path.size() : full.u8string().size();
    // The room SQLite keeps for "-journal" and the like.
    constexpr size_t kSuffixRoom = 8;
    if (bytes + kSuffixRoom <= static_cast<size_t>(vfs->mxPathname)) return std::string();
    return "the path of the store is longer than SQLite can open: " + std::to_string(bytes) + " bytes";
}

}  // namespace

SQLiteDatabase OpenSQLiteDatabase(const std::string& path, int flags, std::string& error) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // SQLite hands out a connection even when opening fails; it must be closed.
    SQLiteDatabase db(raw);
    if (rc != SQLITE_OK) {
        error = (rc & 0xFF) == SQLITE_CANTOPEN ? PathTooLong(path) : std::string();
        if (error.empty()) error = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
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
