// An object database in a file of its own beside a repository, for a tool
// that builds a replacement store before it puts it in place: the file made
// new with the object table, and the repository opened with its objects read
// from and written to that file instead of "odb.sqlite3".
#pragma once

#include <filesystem>
#include <string>

#include "krocore/filesupport/Dir.h"
#include "krostorage/GitWrap.h"

namespace krostorage {
namespace git {

// Makes `path` (no entry may have that name) an empty object database with
// the permission bits `permissionBits` (see krocore's PermissionBitsOf; -1
// for the system's default), which the journals SQLite makes beside it take
// too. False with the cause in `error`; a file made before a failure is left.
bool CreateObjectDatabaseFile(const std::filesystem::path& path, int permissionBits, std::string& error);

// The repository in `gitFolder` (its HEAD, refs and config) whose objects are
// those of the database `dbPath`, opened for reading and writing. Writes go
// into one transaction, committed by SQLite3OdbBackend::CommitPendingObjects.
// Throws std::runtime_error with a clear message, as OpenRepository does.
RepoPtr OpenRepositoryOnObjectDatabase(const krocore::filesupport::Dir& gitFolder,
                                       const std::filesystem::path& dbPath);

}  // namespace git
}  // namespace krostorage
