// The two halves of opening a store, shared by the read-write and the
// read-only openers: the bare repository (refs, HEAD, config), then the
// SQLite object database attached in place of "objects/". Both throw a
// std::runtime_error with a clear message on failure.
#pragma once

#include <filesystem>
#include <string>

#include "krostorage/GitWrap.h"
#include "SQLiteHandles.h"

namespace krostorage {
namespace git {

RepoPtr OpenBareRepository(const std::filesystem::path& folder);

// Attaches `db` (taken over) as the repository's only object database.
void AttachObjectDatabase(const RepoPtr& repo, const std::string& dbPath, SQLiteDatabase db);

}  // namespace git
}  // namespace krostorage
