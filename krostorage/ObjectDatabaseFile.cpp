/*
 * Makes a new object database file with its schema, and opens a bare repository that reads and
 * writes its objects through such a file. The two report failure differently: creation returns
 * false and fills in the error text, while opening throws when the database cannot be opened.
 */
#include "krostorage/ObjectDatabaseFile.h"

#include <stdexcept>

#include "krocore/config/Config.h"
#include "krocore/filesupport/NativeFile.h"

#include "RepositoryOpen.h"
#include "SQLiteHandles.h"
#include "SQLiteOdbBackend.h"

namespace fs = std::filesystem;

namespace krostorage {
namespace git {

bool CreateObjectDatabaseFile(const fs::path& path, int permissionBits, std::string& error) {
    // Made here, empty, with its mode before SQLite writes a byte: SQLite
    // would make it readable by all (and its journals as it).
    try {
        krocore::filesupport::NativeFile file = krocore::filesupport::NativeFile::CreateNew(path);
        file.SetPermissionBits(permissionBits);
        // Closed before SQLite opens the file: under POSIX, closing any descriptor of a file drops
        // the locks the process holds on it, SQLite's included.
        file.Close();
    } catch (const krocore::config::kro_exception& e) {
        error = e.what();
        return false;
    }
    SQLiteDatabase db = OpenSQLiteDatabase(path.u8string(), SQLITE_OPEN_READWRITE, error);
    if (!db) return false;
    if (CreateObjectSchema(db.get()) != SQLITE_OK) {
        error = sqlite3_errmsg(db.get());
        return false;
    }
    return true;
}

RepoPtr OpenRepositoryOnObjectDatabase(const krocore::filesupport::Dir& gitFolder, const fs::path& dbPath) {
    RepoPtr repo = OpenBareRepository(gitFolder.NativePath());
    std::string error;
    SQLiteDatabase db = OpenSQLiteDatabase(dbPath.u8string(), SQLITE_OPEN_READWRITE, error);
    if (!db) throw std::runtime_error("Cannot open the object database " + dbPath.u8string() + ": " + error);
    // The connection is handed over here, so db must not be used afterwards.
    AttachObjectDatabase(repo, dbPath.u8string(), std::move(db));
    return repo;
}

}  // namespace git
}  // namespace krostorage
