// Looking at a store without changing it: a read-only opening that holds one
// read transaction, and the row-by-row check of the object table.
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "krocore/filesupport/NativeEntry.h"
#include "krocore/filesupport/NativeFile.h"
#include "krocore/filesupport/ScratchFolder.h"
#include "krostorage/Git.h"
#include "krostorage/ObjectHash.h"
#include "RepositoryOpen.h"
#include "SQLiteHandles.h"
#include "SQLiteOdbBackend.h"

namespace fs = std::filesystem;

namespace krostorage {
namespace git {

namespace {

using krocore::filesupport::EntryKind;
using krocore::filesupport::KindOfEntry;

std::string Hex(const unsigned char* raw) {
    git_oid id;
    git_oid_fromraw(&id, raw);
    char hex[GIT_OID_HEXSZ + 1];
    git_oid_tostr(hex, sizeof hex, &id);
    return hex;
}

bool IsLock(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Without this check a missing file would only show up as SQLite's "unable to open".
bool EntryExists(const fs::path& path, std::string& error) {
    if (krocore::filesupport::KindOfEntry(path) != krocore::filesupport::EntryKind::kNone) return true;
    error = path.u8string() + ": " + krocore::filesupport::ErrorText(ENOENT);
    return false;
}

// True when the database file's header says it is in WAL mode (its read and
// write versions 2): a reader then needs the "-shm" index beside it, and
// SQLite makes it, and the "-wal", when they are missing.
bool IsWalDatabase(const fs::path& dbPath) {
    unsigned char header[20] = {};
    try {
        krocore::filesupport::NativeFile file = krocore::filesupport::NativeFile::OpenForReading(dbPath);
        if (file.Read(header, sizeof header) != sizeof header) return false;
    } catch (const std::exception&) {
        return false;  // SQLite's own open says what is wrong
    }
    return header[18] == 2 && header[19] == 2;
}

// `path` as a SQLite URI naming the file alone (each byte that could read as
// part of the URI's syntax escaped).
std::string FileUri(const fs::path& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    std::string text = path.generic_u8string();
    if (!text.empty() && text[0] != '/' && path.has_root_name()) text = "/" + text;  // file:///C:/...
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~' || c == ':') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

// The database of `folder`, opened read-only and checked to be so, inside a
// read transaction that has taken its shared lock. kOpened or why not.
// Nothing is made beside the store: a store in WAL mode without its log is
// opened as immutable (with no log there is nothing but the file to read,
// and SQLite then makes no "-shm" or "-wal"); one whose log lacks its index is
// left to a copy, like a journal a killed writer left.
ReadOnlyOpen OpenDatabaseReadOnly(const fs::path& folder, int busyMilliseconds, SQLiteDatabase& out,
                                  std::string& error) {
    const fs::path dbPath = folder / kObjectDatabaseName;
    if (!EntryExists(dbPath, error)) return ReadOnlyOpen::kFailed;
    if (const std::optional<std::string> why = UnsafeStoreEntry(folder)) {
        error = "The object database " + dbPath.u8string() + " is refused: " + *why;
        return ReadOnlyOpen::kRefused;
    }
    SQLiteDatabase db;
    if (IsWalDatabase(dbPath)) {
        const fs::path wal = dbPath.u8string() + "-wal", shm = dbPath.u8string() + "-shm";
        std::error_code ec;
        // An empty log holds nothing to read (SQLite leaves one so at times).
        const bool hasWal = KindOfEntry(wal) != EntryKind::kNone && !(fs::file_size(wal, ec) == 0 && !ec);
        if (hasWal && KindOfEntry(shm) == EntryKind::kNone) {
            error = "its write-ahead log " + wal.filename().u8string() +
                    " waits to be played into it by its next writer (" + dbPath.u8string() + ")";
            return ReadOnlyOpen::kUnfinishedWrite;
        }
        if (!hasWal) {
            db = OpenSQLiteDatabase(FileUri(dbPath) + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, error);
            if (!db) return ReadOnlyOpen::kFailed;
        }
    }
    if (!db) db = OpenSQLiteDatabase(dbPath.u8string(), SQLITE_OPEN_READONLY, error);
    if (!db) return ReadOnlyOpen::kFailed;
    if (sqlite3_db_readonly(db.get(), "main") != 1) {
        error = "SQLite did not open " + dbPath.u8string() + " read-only";
        return ReadOnlyOpen::kFailed;
    }
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), busyMilliseconds);
    // A deferred BEGIN takes no lock; the first read below takes the shared
    // one and the transaction keeps it until the connection closes.
    if (ExecuteSQL(db.get(), "BEGIN") != SQLITE_OK) {
        error = sqlite3_errmsg(db.get());
        return ReadOnlyOpen::kFailed;
    }
    const SQLiteStatement probe = PrepareStatement(db.get(), "SELECT count(*) FROM sqlite_master");
    const int rc = probe ? sqlite3_step(probe.get()) : sqlite3_errcode(db.get());
    if (rc != SQLITE_ROW) {
        error = std::string(sqlite3_errmsg(db.get())) + " (" + dbPath.u8string() + ")";
        if (IsLock(rc)) return ReadOnlyOpen::kLocked;
        if (rc == SQLITE_READONLY_ROLLBACK) return ReadOnlyOpen::kUnfinishedWrite;
        return ReadOnlyOpen::kFailed;
    }
    out = std::move(db);
    return ReadOnlyOpen::kOpened;
}

}  // namespace

ReadOnlyOpen OpenRepositoryReadOnly(const krocore::filesupport::Dir& gitFolder, int busyMilliseconds, RepoPtr& repo,
                                    std::string& error) {
    const fs::path& folder = gitFolder.NativePath();
    std::error_code ec;
    if (gitFolder.Empty() || fs::status(folder, ec).type() == fs::file_type::not_found) {
        error = "no folder " + folder.u8string();
        return ReadOnlyOpen::kNoFolder;
    }
    try {
        RepoPtr opened = OpenBareRepository(folder);
        SQLiteDatabase db;
        const ReadOnlyOpen result = OpenDatabaseReadOnly(folder, busyMilliseconds, db, error);
        if (result != ReadOnlyOpen::kOpened) return result;
        AttachObjectDatabase(opened, (folder / kObjectDatabaseName).u8string(), std::move(db));
        repo = opened;
        return ReadOnlyOpen::kOpened;
    } catch (const RefusedRepository& e) {
        error = e.what();
        return ReadOnlyOpen::kRefused;
    } catch (const std::runtime_error& e) {
        error = e.what();
        return ReadOnlyOpen::kFailed;
    }
}

bool RollBackCopy(const krocore::filesupport::Dir& gitFolder, const fs::path& into, std::string& error) {
    // Its owner's alone, as the store may be; links are copied as links,
    // never followed out of the store, and a FIFO is never opened.
    try {
        krocore::filesupport::CopyFolderToOwnerOnly(gitFolder.NativePath(), into);
    } catch (const std::exception& e) {
        error = "cannot copy " + gitFolder.NativePath().u8string() + ": " + e.what();
        return false;
    }
    const fs::path dbPath = into / kObjectDatabaseName;
    SQLiteDatabase db = OpenSQLiteDatabase(dbPath.u8string(), SQLITE_OPEN_READWRITE, error);
    if (!db) return false;
    // The first read of a connection that may write plays a hot journal back.
    const SQLiteStatement probe = PrepareStatement(db.get(), "SELECT count(*) FROM sqlite_master");
    if (!probe || sqlite3_step(probe.get()) != SQLITE_ROW) {
        error = std::string("the copy cannot be rolled back: ") + sqlite3_errmsg(db.get());
        return false;
    }
    return true;
}

// SQLite's quick check, on a connection opened as every read-only look opens
// one, so that nothing is made beside the store (a WAL store's index
// included), before anything in a folder to recover changes.
namespace {

// "PRAGMA quick_check" on `db`, SQLite's report one problem a line (after a
// header naming the database).
PageCheck RunQuickCheck(sqlite3* db) {
    PageCheck check;
    const SQLiteStatement statement = PrepareStatement(db, "PRAGMA quick_check");
    int rc = statement ? sqlite3_step(statement.get()) : sqlite3_errcode(db);
    for (; rc == SQLITE_ROW; rc = sqlite3_step(statement.get())) {
        const unsigned char* text = sqlite3_column_text(statement.get(), 0);
        std::string rest = text ? reinterpret_cast<const char*>(text) : "";
        for (size_t end; !rest.empty(); rest.erase(0, end == std::string::npos ? rest.size() : end + 1)) {
            end = rest.find('\n');
            const std::string line = rest.substr(0, end);
            if (!line.empty() && line != "ok" && line.rfind("*** in database ", 0) != 0) check.problems.push_back(line);
        }
    }
    if (IsLock(rc)) {
        check.verdict = PageVerdict::kHeld;
        check.problems.assign(1, sqlite3_errmsg(db));
    } else if (rc == SQLITE_READONLY_ROLLBACK) {
        check.verdict = PageVerdict::kUnfinishedWrite;
        check.problems.assign(1, sqlite3_errmsg(db));
    } else if (rc != SQLITE_DONE) {
        check.verdict = PageVerdict::kDamaged;
        check.problems.push_back(sqlite3_errmsg(db));
    } else {
        check.verdict = check.problems.empty() ? PageVerdict::kSound : PageVerdict::kDamaged;
    }
    return check;
}

}  // namespace

// SQLite's quick check on the store's own connection: no second opening.
PageCheck QuickCheckStore(const RepoPtr& repo) {
    git_odb_backend* backend = repo && repo->ptr ? FindSQLiteOdbBackend(repo->ptr) : nullptr;
    if (!backend) {
        PageCheck check;
        check.verdict = PageVerdict::kDamaged;
        check.problems.push_back("the store has no object database of its own");
        return check;
    }
    return RunQuickCheck(SQLiteOdbDatabase(backend));
}

ObjectTableCheck CheckObjectTable(const krocore::filesupport::Dir& gitFolder, int busyMilliseconds,
                                  CheckExtent extent) {
    ObjectTableCheck check;
    const bool firstOnly = extent == CheckExtent::kFirstProblem;
    SQLiteDatabase db;
    std::string error;
    const ReadOnlyOpen opened = OpenDatabaseReadOnly(gitFolder.NativePath(), busyMilliseconds, db, error);
    if (opened != ReadOnlyOpen::kOpened) {
        check.locked = opened == ReadOnlyOpen::kLocked;
        check.problems.push_back("the object database cannot be read: " + error);
        return check;
    }
    sqlite3* raw = db.get();

    // A damaged store's check can stop at its first error: SQLite's would
    // otherwise go on through every b-tree and every index entry.
    const SQLiteStatement integrity =
        PrepareStatement(raw, firstOnly ? "PRAGMA integrity_check(1)" : "PRAGMA integrity_check");
    int rc = integrity ? sqlite3_step(integrity.get()) : sqlite3_errcode(raw);
    for (; rc == SQLITE_ROW; rc = sqlite3_step(integrity.get())) {
        const unsigned char* text = sqlite3_column_text(integrity.get(), 0);
        const std::string line = text ? reinterpret_cast<const char*>(text) : "";
        if (line != "ok") check.problems.push_back("SQLite integrity check: " + line);
    }
    if (firstOnly && rc == SQLITE_DONE && !check.problems.empty()) return check;
    if (rc != SQLITE_DONE) {
        check.locked = IsLock(rc);
        check.problems.push_back(std::string("SQLite integrity check cannot run: ") + sqlite3_errmsg(raw));
        return check;
    }

    const SQLiteStatement rows = PrepareStatement(raw, "SELECT rowid, oid, type, size, data FROM objects");
    rc = rows ? sqlite3_step(rows.get()) : sqlite3_errcode(raw);
    for (; rc == SQLITE_ROW && !(firstOnly && !check.problems.empty()); rc = sqlite3_step(rows.get())) {
        ++check.rows;
        sqlite3_stmt* row = rows.get();
        const void* key = sqlite3_column_blob(row, 1);
        const int keyBytes = sqlite3_column_bytes(row, 1);
        if (!key || keyBytes != GIT_OID_RAWSZ || sqlite3_column_type(row, 1) != SQLITE_BLOB) {
            check.problems.push_back("row " + std::to_string(sqlite3_column_int64(row, 0)) +
                                     ": its id is not 20 bytes");
            continue;
        }
        const std::string id = Hex(static_cast<const unsigned char*>(key));
        const sqlite3_int64 type = sqlite3_column_int64(row, 2);
        const sqlite3_int64 size = sqlite3_column_int64(row, 3);
        const void* data = sqlite3_column_blob(row, 4);
        const int bytes = sqlite3_column_bytes(row, 4);
        if (type != GIT_OBJECT_COMMIT && type != GIT_OBJECT_TREE && type != GIT_OBJECT_BLOB && type != GIT_OBJECT_TAG) {
            check.problems.push_back("object " + id + ": unknown type " + std::to_string(type));
            continue;
        }
        if (size != bytes)
            check.problems.push_back("object " + id + ": its size column says " + std::to_string(size) +
                                     " bytes, its body has " + std::to_string(bytes));
        git_oid computed;
        if (!HashObject(static_cast<git_object_t>(type), data, static_cast<size_t>(bytes), computed)) {
            check.problems.push_back("object " + id + ": its content cannot be hashed");
            continue;
        }
        if (std::memcmp(computed.id, key, GIT_OID_RAWSZ) != 0)
            check.problems.push_back("object " + id + ": its content hashes to " + Hex(computed.id) +
                                     ", not to its id");
    }
    if (rc == SQLITE_ROW) return check;  // stopped at the first problem
    if (rc != SQLITE_DONE) {
        check.locked = IsLock(rc);
        check.problems.push_back(std::string("the object table cannot be read to its end: ") + sqlite3_errmsg(raw));
        return check;
    }
    check.complete = true;
    return check;
}

}  // namespace git
}  // namespace krostorage
