// The two halves of opening a store, shared by the read-write and the
// read-only openers: the bare repository (refs, HEAD, config), then the
// SQLite object database attached in place of "objects/". Both throw a
// std::runtime_error with a clear message on failure.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "krostorage/Git.h"
#include "krostorage/GitWrap.h"
#include "SQLiteHandles.h"

namespace krostorage {
namespace git {

// What OpenBareRepository and the read-only opening throw or tell for a
// folder that UnsafeReferenceEntry or UnsafeStoreEntry refuses (public, so
// that a caller tells a refused repository from a damaged store).
using RefusedRepository = RefusedRepositoryError;

// The repository in `folder` with an empty configuration of its own: libgit2
// never reads the folder's "config" (nor any file it includes, nor the user's
// or the system's), so nothing there can change what a call does or make an
// open block. Refuses a folder for which UnsafeReferenceEntry has a reason.
RepoPtr OpenBareRepository(const std::filesystem::path& folder);

// Why a file libgit2 reads for references in `folder` (HEAD, packed-refs,
// shallow, commondir, each file under refs/) may not be opened: it is not a
// regular file (a FIFO, a device: an open would block or a read not end) or
// it is larger than kReferenceFileLimit. nullopt when each is a regular file
// of a reference's size, or absent.
std::optional<std::string> UnsafeReferenceEntry(const std::filesystem::path& folder);
// The same for the object database and the journals SQLite opens beside it
// (any size).
std::optional<std::string> UnsafeStoreEntry(const std::filesystem::path& folder);

// Attaches `db` (taken over) as the repository's only object database.
void AttachObjectDatabase(const RepoPtr& repo, const std::string& dbPath, SQLiteDatabase db);

}  // namespace git
}  // namespace krostorage
