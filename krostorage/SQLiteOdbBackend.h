// The libgit2 object database backend that keeps every object of a repository
// in one SQLite table, keyed by the raw 20-byte id and holding the type, the
// size and the uncompressed body. Writes go into one write transaction, begun
// at the first write and ended only by CommitSQLiteOdbTransaction (or rolled
// back when the backend is freed), so a commit's objects land together.
#pragma once

#include <git2.h>
#include <git2/sys/odb_backend.h>

#include <memory>
#include <string>

#include "SQLiteHandles.h"

namespace krostorage {
namespace git {

// Frees a backend that no object database has taken over.
struct OdbBackendFree {
    void operator()(git_odb_backend* backend) const noexcept { backend->free(backend); }
};
using OdbBackendPtr = std::unique_ptr<git_odb_backend, OdbBackendFree>;

// Makes the object table in a new, empty database. SQLite's result code.
int CreateObjectSchema(sqlite3* db);

// A backend over `db`, which it takes over. Empty, with SQLite's message in
// `error`, when the database does not hold an object table it can use.
// On failure `error` has SQLite's words; `held` tells another process's lock kept it out.
// The SQLite connection of one of these backends.
sqlite3* SQLiteOdbDatabase(git_odb_backend* backend);

OdbBackendPtr NewSQLiteOdbBackend(SQLiteDatabase db, std::string& error, bool& held);

// The SQLite backend of `repo`'s object database, or null. Lives as long as
// the repository keeps that database.
git_odb_backend* FindSQLiteOdbBackend(git_repository* repo);

// Commits the open write transaction, if any. When SQLite refuses, or when an
// earlier write or existence check of this transaction failed, the
// transaction is rolled back, libgit2's last error is set and the result is
// negative; 0 otherwise.
int CommitSQLiteOdbTransaction(git_odb_backend* backend);

}  // namespace git
}  // namespace krostorage
