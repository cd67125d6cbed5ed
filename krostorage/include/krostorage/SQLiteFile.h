// Makes a new SQLite database file outside a repository, for tools that write
// sample project folders (a project's sync database).
#pragma once

#include <string>

namespace krostorage {
namespace git {

// Creates the database `path` (which must not exist yet) and runs `sql` in it.
// False with SQLite's message in `error` when either fails; a file made
// before a failing `sql` is left as SQLite wrote it.
bool CreateSQLiteFile(const std::string& path, const char* sql, std::string& error);

}  // namespace git
}  // namespace krostorage
