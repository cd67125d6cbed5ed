/*
 * Runs the caller's SQL through a connection that lasts only for the call; failure gives false and
 * a text in `error`.
 */
#include "krostorage/SQLiteFile.h"

#include "SQLiteHandles.h"

namespace krostorage {
namespace git {

bool CreateSQLiteFile(const std::string& path, const char* sql, std::string& error) {
    SQLiteDatabase db =
        OpenSQLiteDatabase(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE, error);
    if (!db) return false;
    if (ExecuteSQL(db.get(), sql) != SQLITE_OK) {
        // Copied before the return closes `db`, which owns the message.
        error = sqlite3_errmsg(db.get());
        return false;
    }
    return true;
}

}  // namespace git
}  // namespace krostorage
