#include "SQLiteOdbBackend.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "krostorage/GitWrap.h"

namespace krostorage {
namespace git {

namespace {

const char kSchemaSQL[] =
    "CREATE TABLE objects ("
    " oid BLOB PRIMARY KEY NOT NULL CHECK (length(oid) = 20),"
    " type INTEGER NOT NULL,"
    " size INTEGER NOT NULL,"
    " data BLOB NOT NULL)";

struct SQLiteOdb {
    git_odb_backend parent;  // first: libgit2 hands this address back to the callbacks
    // The connection is declared before the statements so that they are
    // finalized before it closes.
    SQLiteDatabase db;
    SQLiteStatement read;
    SQLiteStatement readHeader;
    SQLiteStatement exists;
    SQLiteStatement insert;
    SQLiteStatement all;
    bool inTransaction = false;
    // A write or an existence check of the open transaction failed; libgit2
    // takes a failed check for "present", so the transaction must not be
    // committed as if complete.
    bool transactionSpoiled = false;
};

SQLiteOdb* Self(git_odb_backend* backend) { return reinterpret_cast<SQLiteOdb*>(backend); }

// Sets libgit2's last error from the connection and returns GIT_ERROR.
int SQLiteFailure(SQLiteOdb* odb, const char* what) {
    sqlite3* db = odb->db.get();
    std::string text = std::string("SQLite object database: ") + what + ": " + sqlite3_errmsg(db);
    // "database or disk is full" does not say which: the system's own text does.
    const int primary = sqlite3_errcode(db) & 0xff;
    int system = sqlite3_system_errno(db);
    // SQLite reports a write that ran out of room as FULL and clears the
    // errno it got (ENOSPC); the stores set no page limit, so FULL is that.
    if (system == 0 && primary == SQLITE_FULL) system = ENOSPC;
    if (system != 0 && (primary == SQLITE_FULL || primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN))
        text += std::string(": ") + std::strerror(system);
    const char* file = sqlite3_db_filename(odb->db.get(), "main");
    if (file && *file) text += std::string(" (") + file + ")";
    git_error_set_str(GIT_ERROR_ODB, text.c_str());
    return GIT_ERROR;
}

int CorruptRow(const git_oid* oid) {
    char hex[GIT_OID_HEXSZ + 1];
    git_oid_tostr(hex, sizeof hex, oid);
    git_error_set_str(GIT_ERROR_ODB, (std::string("SQLite object database: damaged row for object ") + hex).c_str());
    return GIT_ERROR;
}

bool BindId(sqlite3_stmt* statement, const git_oid* oid) {
    return sqlite3_bind_blob(statement, 1, oid->id, GIT_OID_RAWSZ, SQLITE_STATIC) == SQLITE_OK;
}

bool ValidType(sqlite3_int64 type) {
    return type == GIT_OBJECT_COMMIT || type == GIT_OBJECT_TREE || type == GIT_OBJECT_BLOB || type == GIT_OBJECT_TAG;
}

int Read(void** out, size_t* lenOut, git_object_t* typeOut, git_odb_backend* backend, const git_oid* oid) {
    SQLiteOdb* odb = Self(backend);
    sqlite3_stmt* statement = odb->read.get();
    StatementReset reset(statement);
    if (!BindId(statement, oid)) return SQLiteFailure(odb, "cannot look up an object");
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) return GIT_ENOTFOUND;
    if (rc != SQLITE_ROW) return SQLiteFailure(odb, "cannot read an object");

    const sqlite3_int64 type = sqlite3_column_int64(statement, 0);
    const sqlite3_int64 size = sqlite3_column_int64(statement, 1);
    const void* data = sqlite3_column_blob(statement, 2);  // null for zero bytes
    const int bytes = sqlite3_column_bytes(statement, 2);
    if (!ValidType(type) || size < 0 || bytes != size) return CorruptRow(oid);
    if (bytes > 0 && !data) return SQLiteFailure(odb, "cannot read an object");

    // One byte more than the content, set to zero: readers of blob text rely
    // on it, as they can with libgit2's own stores.
    char* buffer = static_cast<char*>(git_odb_backend_data_alloc(backend, static_cast<size_t>(size) + 1));
    if (!buffer) {
        git_error_set_oom();
        return GIT_ERROR;
    }
    if (size > 0) std::memcpy(buffer, data, static_cast<size_t>(size));
    buffer[size] = '\0';
    *out = buffer;
    *lenOut = static_cast<size_t>(size);
    *typeOut = static_cast<git_object_t>(type);
    return 0;
}

int ReadHeader(size_t* lenOut, git_object_t* typeOut, git_odb_backend* backend, const git_oid* oid) {
    SQLiteOdb* odb = Self(backend);
    sqlite3_stmt* statement = odb->readHeader.get();
    StatementReset reset(statement);
    if (!BindId(statement, oid)) return SQLiteFailure(odb, "cannot look up an object");
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) return GIT_ENOTFOUND;
    if (rc != SQLITE_ROW) return SQLiteFailure(odb, "cannot read an object header");
    const sqlite3_int64 type = sqlite3_column_int64(statement, 0);
    const sqlite3_int64 size = sqlite3_column_int64(statement, 1);
    if (!ValidType(type) || size < 0) return CorruptRow(oid);
    *lenOut = static_cast<size_t>(size);
    *typeOut = static_cast<git_object_t>(type);
    return 0;
}

// 1 present, 0 absent, GIT_ERROR when SQLite cannot tell.
int Lookup(SQLiteOdb* odb, const git_oid* oid) {
    sqlite3_stmt* statement = odb->exists.get();
    StatementReset reset(statement);
    if (!BindId(statement, oid)) return SQLiteFailure(odb, "cannot look up an object");
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) return 1;
    if (rc == SQLITE_DONE) return 0;
    return SQLiteFailure(odb, "cannot look up an object");
}

int Exists(git_odb_backend* backend, const git_oid* oid) {
    SQLiteOdb* odb = Self(backend);
    const int found = Lookup(odb, oid);
    if (found < 0) odb->transactionSpoiled = true;
    return found;
}

// libgit2 asks this instead of `exists` before a write. Any non-zero answer
// makes it write, so a failed check ends in a write that reports the failure
// rather than in a silently skipped object.
int Freshen(git_odb_backend* backend, const git_oid* oid) {
    const int found = Lookup(Self(backend), oid);
    if (found == 1) return 0;
    return found == 0 ? GIT_ENOTFOUND : found;
}

int Write(git_odb_backend* backend, const git_oid* oid, const void* data, size_t len, git_object_t type) {
    SQLiteOdb* odb = Self(backend);
    if (!odb->inTransaction) {
        // IMMEDIATE takes the write lock now, so the busy timeout applies here
        // and not at a later lock upgrade that would fail without waiting.
        if (ExecuteSQL(odb->db.get(), "BEGIN IMMEDIATE") != SQLITE_OK) {
            odb->transactionSpoiled = true;
            return SQLiteFailure(odb, "cannot begin writing objects");
        }
        odb->inTransaction = true;
    }
    sqlite3_stmt* statement = odb->insert.get();
    StatementReset reset(statement);
    static const char kNoBytes[1] = {0};  // a null pointer would store NULL, not an empty blob
    const bool bound = BindId(statement, oid) && sqlite3_bind_int(statement, 2, static_cast<int>(type)) == SQLITE_OK &&
                       sqlite3_bind_int64(statement, 3, static_cast<sqlite3_int64>(len)) == SQLITE_OK &&
                       sqlite3_bind_blob64(statement, 4, len ? data : kNoBytes, len, SQLITE_STATIC) == SQLITE_OK;
    if (!bound || sqlite3_step(statement) != SQLITE_DONE) {
        odb->transactionSpoiled = true;
        return SQLiteFailure(odb, "cannot write an object");
    }
    return 0;
}

int Foreach(git_odb_backend* backend, git_odb_foreach_cb callback, void* payload) {
    SQLiteOdb* odb = Self(backend);
    sqlite3_stmt* statement = odb->all.get();
    StatementReset reset(statement);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const void* key = sqlite3_column_blob(statement, 0);
        if (!key || sqlite3_column_bytes(statement, 0) != GIT_OID_RAWSZ) {
            git_error_set_str(GIT_ERROR_ODB, "SQLite object database: damaged object id");
            return GIT_ERROR;
        }
        git_oid oid;
        git_oid_fromraw(&oid, static_cast<const unsigned char*>(key));
        if (const int stop = callback(&oid, payload)) return stop;
    }
    if (rc != SQLITE_DONE) return SQLiteFailure(odb, "cannot list objects");
    return 0;
}

void Free(git_odb_backend* backend) {
    SQLiteOdb* odb = Self(backend);
    // Objects of a commit that was never finished must not become durable.
    if (odb->inTransaction) ExecuteSQL(odb->db.get(), "ROLLBACK");
    delete odb;
}

}  // namespace

int CreateObjectSchema(sqlite3* db) { return ExecuteSQL(db, kSchemaSQL); }

OdbBackendPtr NewSQLiteOdbBackend(SQLiteDatabase db, std::string& error, bool& held) {
    held = false;
    std::unique_ptr<SQLiteOdb> odb(new SQLiteOdb());
    if (git_odb_init_backend(&odb->parent, GIT_ODB_BACKEND_VERSION) != 0) {
        error = "libgit2 refused the backend version";
        return OdbBackendPtr();
    }
    odb->db = std::move(db);
    sqlite3* raw = odb->db.get();
    // The first statement reads the schema; when that is locked out, stop
    // there rather than wait out the busy timeout once per statement.
    struct {
        SQLiteStatement* statement;
        const char* sql;
    } const statements[] = {
        {&odb->read, "SELECT type, size, data FROM objects WHERE oid = ?1"},
        {&odb->readHeader, "SELECT type, size FROM objects WHERE oid = ?1"},
        {&odb->exists, "SELECT 1 FROM objects WHERE oid = ?1"},
        {&odb->insert, "INSERT OR IGNORE INTO objects (oid, type, size, data) VALUES (?1, ?2, ?3, ?4)"},
        {&odb->all, "SELECT oid FROM objects"},
    };
    for (const auto& entry : statements) {
        *entry.statement = PrepareStatement(raw, entry.sql);
        if (!*entry.statement) {
            error = sqlite3_errmsg(raw);
            const int primary = sqlite3_errcode(raw) & 0xff;
            held = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
            return OdbBackendPtr();
        }
    }
    odb->parent.read = &Read;
    odb->parent.read_header = &ReadHeader;
    odb->parent.write = &Write;
    odb->parent.exists = &Exists;
    odb->parent.freshen = &Freshen;
    odb->parent.foreach = &Foreach;
    odb->parent.free = &Free;
    return OdbBackendPtr(&odb.release()->parent);
}

git_odb_backend* FindSQLiteOdbBackend(git_repository* repo) {
    if (!repo) return nullptr;
    Wrap<git_odb> odb;
    if (git_repository_odb(&odb.ptr, repo) != 0) return nullptr;
    const size_t count = git_odb_num_backends(odb.ptr);
    for (size_t i = 0; i < count; ++i) {
        git_odb_backend* backend = nullptr;
        if (git_odb_get_backend(&backend, odb.ptr, i) == 0 && backend && backend->free == &Free) return backend;
    }
    return nullptr;
}

sqlite3* SQLiteOdbDatabase(git_odb_backend* backend) { return Self(backend)->db.get(); }

int CommitSQLiteOdbTransaction(git_odb_backend* backend) {
    SQLiteOdb* odb = Self(backend);
    sqlite3* db = odb->db.get();
    if (odb->transactionSpoiled) {
        odb->transactionSpoiled = false;
        if (odb->inTransaction && !sqlite3_get_autocommit(db)) ExecuteSQL(db, "ROLLBACK");
        odb->inTransaction = false;
        git_error_set_str(GIT_ERROR_ODB,
                          "SQLite object database: an object of this commit could not be written or checked; "
                          "its objects were discarded");
        return GIT_ERROR;
    }
    if (!odb->inTransaction) return 0;
    odb->inTransaction = false;
    if (ExecuteSQL(db, "COMMIT") == SQLITE_OK) return 0;
    const int failure = SQLiteFailure(odb, "cannot commit objects");
    // A refused COMMIT (SQLITE_BUSY) leaves the transaction open; some errors
    // have already rolled it back.
    if (!sqlite3_get_autocommit(db)) ExecuteSQL(db, "ROLLBACK");
    return failure;
}

}  // namespace git
}  // namespace krostorage
