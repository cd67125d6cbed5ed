// SQLite's quick check of a store's pages, on a read-only connection of its
// own, so that a store damaged anywhere (not only where HEAD's objects lie)
// is told before anything in its folder changes.
#include "krocore/filesupport/NativeEntry.h"
#include "krostorage/Git.h"
#include "SQLiteHandles.h"
#include "SeamHooks.h"

namespace fs = std::filesystem;

namespace krostorage {
namespace git {

PageCheck QuickCheckStore(const fs::path& gitFolder, int busyMilliseconds) {
    PageCheck check;
    const fs::path dbPath = gitFolder / kObjectDatabaseName;
    std::string error;
    SQLiteDatabase db = OpenSQLiteDatabase(dbPath.u8string(), SQLITE_OPEN_READONLY, error);
    if (!db) {
        check.verdict = PageVerdict::kDamaged;
        check.problems.push_back(error);
        return check;
    }
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), busyMilliseconds < 0 ? seams::BusyTimeoutMilliseconds() : busyMilliseconds);
    const SQLiteStatement statement = PrepareStatement(db.get(), "PRAGMA quick_check");
    int rc = statement ? sqlite3_step(statement.get()) : sqlite3_errcode(db.get());
    for (; rc == SQLITE_ROW; rc = sqlite3_step(statement.get())) {
        const unsigned char* text = sqlite3_column_text(statement.get(), 0);
        const std::string line = text ? reinterpret_cast<const char*>(text) : "";
        if (line != "ok") check.problems.push_back(line);
    }
    const int primary = rc & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        check.verdict = PageVerdict::kHeld;
        check.problems.assign(1, sqlite3_errmsg(db.get()));
    } else if (rc == SQLITE_READONLY_ROLLBACK) {
        // A killed writer's journal: the writer that opens the store next
        // rolls it back, and only then are its pages what they will be.
        check.verdict = PageVerdict::kUnfinishedWrite;
        check.problems.assign(1, sqlite3_errmsg(db.get()));
    } else if (rc != SQLITE_DONE) {
        check.verdict = PageVerdict::kDamaged;
        check.problems.push_back(sqlite3_errmsg(db.get()));
    } else {
        check.verdict = check.problems.empty() ? PageVerdict::kSound : PageVerdict::kDamaged;
    }
    return check;
}

}  // namespace git
}  // namespace krostorage
