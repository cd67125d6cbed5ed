/*
 * Opens the recovered database read-only and streams its object rows to the caller, first from
 * "objects", then from "lost_and_found". Each table is probed before it is queried, since either
 * may be absent. Both queries yield the same four columns in the same order, so one reader serves
 * both, and one running count spans them.
 */
#include "RecoveredRows.h"

#include <sqlite3.h>

#include <memory>

namespace salvage {

namespace {

struct Closer {
    void operator()(sqlite3* db) const noexcept { sqlite3_close(db); }
};
struct Finalizer {
    void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, Closer>;
using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;

bool HasTableWithColumn(sqlite3* db, const char* table, const char* column) {
    sqlite3_stmt* raw = nullptr;
    const std::string sql = std::string("SELECT count(*) FROM pragma_table_info('") + table + "') WHERE name = '" +
                            column + "'";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) return false;
    const Statement statement(raw);
    return sqlite3_step(raw) == SQLITE_ROW && sqlite3_column_int(raw, 0) > 0;
}

uint64_t Count(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return 0;
    const Statement statement(raw);
    return sqlite3_step(raw) == SQLITE_ROW ? static_cast<uint64_t>(sqlite3_column_int64(raw, 0)) : 0;
}

struct Counted {
    const RowProgress& progress;
    uint64_t done = 0;
    uint64_t total = 0;
};

// The row's pointers belong to the statement and last until the next step, so `each` must copy
// what it keeps. Rows handed over before an error are not taken back.
bool ReadRows(sqlite3* db, const char* sql, const std::function<void(const RecoveredRow&)>& each, Counted& counted,
              std::string& error) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return false;
    }
    const Statement statement(raw);
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        RecoveredRow row;
        if (sqlite3_column_type(raw, 0) == SQLITE_BLOB) {
            row.id = sqlite3_column_blob(raw, 0);
            row.idBytes = sqlite3_column_bytes(raw, 0);
        }
        // Without the type check SQLite would convert, and a text "3" would pass as type 3.
        row.type = sqlite3_column_type(raw, 1) == SQLITE_INTEGER ? sqlite3_column_int64(raw, 1) : -1;
        row.size = sqlite3_column_int64(raw, 2);
        // An empty blob also gives a null pointer; this flag tells it from a field that is no
        // blob.
        row.dataIsBlob = sqlite3_column_type(raw, 3) == SQLITE_BLOB;
        if (row.dataIsBlob) {
            row.data = sqlite3_column_blob(raw, 3);
            row.dataBytes = sqlite3_column_bytes(raw, 3);
        }
        each(row);
        if (counted.progress) counted.progress(++counted.done, counted.total);
    }
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

}  // namespace

bool ForEachRecoveredRow(const std::filesystem::path& recovered, const std::function<void(const RecoveredRow&)>& row,
                         const RowProgress& progress, std::string& error) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(recovered.u8string().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // Owned before the result is checked, because SQLite usually gives a handle even when opening
    // fails, and it must still be closed.
    const Database db(raw);
    if (rc != SQLITE_OK) {
        error = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        return false;
    }
    // Read once from start to end: a page in the cache is never wanted again.
    sqlite3_exec(raw, "PRAGMA cache_size = 16", nullptr, nullptr, nullptr);
    const bool objects = HasTableWithColumn(raw, "objects", "data");
    const bool lost = HasTableWithColumn(raw, "lost_and_found", "c3");
    Counted counted{progress};
    // Counting costs an extra pass, so it is done only for a listener: 5 and 2 rows give (0, 7),
    // then (1, 7) up to (7, 7).
    if (progress) {
        if (objects) counted.total += Count(raw, "SELECT count(*) FROM objects");
        if (lost) counted.total += Count(raw, "SELECT count(*) FROM lost_and_found WHERE nfield = 4");
        progress(0, counted.total);
    }
    if (objects && !ReadRows(raw, "SELECT oid, type, size, data FROM objects", row, counted, error)) return false;
    if (lost && !ReadRows(raw, "SELECT c0, c1, c2, c3 FROM lost_and_found WHERE nfield = 4", row, counted, error))
        return false;
    return true;
}

}  // namespace salvage
