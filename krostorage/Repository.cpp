// Opening and creating repositories whose objects live in "odb.sqlite3", and
// committing the objects written so far.
#include <filesystem>
#include <stdexcept>
#include <string>

#include <git2/sys/repository.h>

#include <boost/make_shared.hpp>

#include "krostorage/Git.h"
#include "krostorage/GitReport.h"
#include "RepositoryOpen.h"
#include "SQLiteOdbBackend.h"
#include "SeamHooks.h"

namespace fs = std::filesystem;

namespace krostorage {
namespace git {

const char* const kObjectDatabaseName = "odb.sqlite3";

LastError LastGitError() {
    LastError last;
    const git_error* error = git_error_last();
    if (error) last.klass = error->klass;
    // An empty message was reported as "" before; only a missing one gets the stand-in.
    last.message = error && error->message ? error->message : "";
    return last;
}

std::string LastErrorText() {
    const std::string message = LastGitError().message;
    return message.empty() ? "unknown libgit2 error" : message;
}

RepoPtr OpenBareRepository(const fs::path& folder) {
    if (const std::optional<std::string> why = UnsafeReferenceEntry(folder))
        throw RefusedRepository("The repository " + folder.u8string() + " is refused: " + *why);
    RepoPtr repo = boost::make_shared<Wrap<git_repository>>();
    // libgit2 takes UTF-8 with "/" separators (on Windows it makes missing
    // parent folders only from those).
    const int opened = git_repository_open_bare(&repo->ptr, folder.generic_u8string().c_str());
    if (opened != 0) {
        KROSTORAGE_REPORT_GIT_ERROR(opened);
        throw std::runtime_error("No git repository in " + folder.u8string() + ": " + LastErrorText());
    }
    // Opening a bare repository reads no configuration yet; the first call
    // that wants one would read the folder's "config" and what it includes.
    Wrap<git_config> config;
    int rc = git_config_new(&config.ptr);
    if (rc == 0) rc = git_repository_set_config(repo->ptr, config.ptr);
    if (rc != 0) {
        KROSTORAGE_REPORT_GIT_ERROR(rc);
        throw std::runtime_error("Cannot open the repository " + folder.u8string() + ": " + LastErrorText());
    }
    return repo;
}

RepoPtr OpenRefsOnly(const fs::path& gitFolder, std::string& error) {
    try {
        return OpenBareRepository(gitFolder);
    } catch (const std::runtime_error& e) {
        error = e.what();
        return RepoPtr();
    }
}

void AttachObjectDatabase(const RepoPtr& repo, const std::string& dbPath, SQLiteDatabase db) {
    std::string error;
    bool held = false;
    OdbBackendPtr backend = NewSQLiteOdbBackend(std::move(db), error, held);
    if (!backend && held) throw StoreHeldError("The object database " + dbPath + " is held by another process: " + error);
    if (!backend) throw std::runtime_error("The object database " + dbPath + " cannot be used: " + error);

    Wrap<git_odb> odb;
    int rc = git_odb_new(&odb.ptr);
    if (rc != 0) {
        KROSTORAGE_REPORT_GIT_ERROR(rc);
        throw std::runtime_error("Cannot make an object database for " + dbPath + ": " + LastErrorText());
    }
    rc = git_odb_add_backend(odb.ptr, backend.get(), 1);
    if (rc != 0) {
        KROSTORAGE_REPORT_GIT_ERROR(rc);
        throw std::runtime_error("Cannot attach the object database " + dbPath + ": " + LastErrorText());
    }
    backend.release();  // the object database owns it now
    // Before any object is read: otherwise libgit2 would use "objects/".
    rc = git_repository_set_odb(repo->ptr, odb.ptr);
    if (rc != 0) {
        KROSTORAGE_REPORT_GIT_ERROR(rc);
        throw std::runtime_error("Cannot attach the object database " + dbPath + ": " + LastErrorText());
    }
}

RepoPtr SQLite3OdbBackend::OpenRepository(const krocore::filesupport::Dir& gitFolder) {
    const fs::path& folder = gitFolder.NativePath();
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    // A project folder without a repository at all is not an error: the
    // caller decides what such a folder is.
    if (gitFolder.Empty() || status.type() == fs::file_type::not_found) return RepoPtr();
    if (ec) throw std::runtime_error("Cannot examine the repository folder " + folder.u8string() + ": " + ec.message());

    RepoPtr repo = OpenBareRepository(folder);
    const std::string dbPath = (folder / kObjectDatabaseName).u8string();
    if (const std::optional<std::string> why = UnsafeStoreEntry(folder))
        throw RefusedRepository("The object database " + dbPath + " is refused: " + *why);
    std::string error;
    // READWRITE without CREATE: a missing database is an error, not a new empty store.
    SQLiteDatabase db = OpenSQLiteDatabase(dbPath, SQLITE_OPEN_READWRITE, error);
    if (!db) throw std::runtime_error("Cannot open the object database " + dbPath + ": " + error);
    // A write-protected file opens read-only without complaint.
    if (sqlite3_db_readonly(db.get(), "main") != 0)
        throw ReadOnlyStoreError("The object database " + dbPath + " is read-only");
    sqlite3_busy_timeout(db.get(), seams::BusyTimeoutMilliseconds());
    AttachObjectDatabase(repo, dbPath, std::move(db));
    return repo;
}

RepoPtr SQLite3OdbBackend::CreateRepository(const krocore::filesupport::Dir& gitFolder, const char* headBranch) {
    const fs::path& folder = gitFolder.NativePath();
    const fs::path dbPath = folder / kObjectDatabaseName;
    std::error_code ec;
    if (gitFolder.Empty()) throw std::runtime_error("No folder given for a new repository");
    if (fs::exists(dbPath, ec) || ec)
        throw std::runtime_error("The folder " + folder.u8string() + " already holds an object database");

    git_repository_init_options options;
    git_repository_init_options_init(&options, GIT_REPOSITORY_INIT_OPTIONS_VERSION);
    options.flags = GIT_REPOSITORY_INIT_BARE | GIT_REPOSITORY_INIT_MKPATH | GIT_REPOSITORY_INIT_NO_REINIT;
    options.initial_head = headBranch;
    {
        Wrap<git_repository> created;
        const int rc = git_repository_init_ext(&created.ptr, folder.generic_u8string().c_str(), &options);
        if (rc != 0) {
            KROSTORAGE_REPORT_GIT_ERROR(rc);
            throw std::runtime_error("Cannot make a repository in " + folder.u8string() + ": " + LastErrorText());
        }
    }

    std::string error;
    SQLiteDatabase db = OpenSQLiteDatabase(dbPath.u8string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
    if (!db) throw std::runtime_error("Cannot create the object database " + dbPath.u8string() + ": " + error);
    if (CreateObjectSchema(db.get()) != SQLITE_OK)
        throw std::runtime_error("Cannot create the object database " + dbPath.u8string() + ": " +
                                 sqlite3_errmsg(db.get()));
    db.reset();
    return OpenRepository(gitFolder);
}

bool SQLite3OdbBackend::CommitPendingObjects(const RepoPtr& repo) {
    if (!repo || !repo->ptr) return false;
    git_odb_backend* backend = FindSQLiteOdbBackend(repo->ptr);
    if (!backend) {
        git_error_set_str(GIT_ERROR_ODB, "the repository has no SQLite object database");
        KROSTORAGE_REPORT_GIT_ERROR(GIT_ERROR);
        return false;
    }
    const int rc = CommitSQLiteOdbTransaction(backend);
    if (rc != 0) {
        KROSTORAGE_REPORT_GIT_ERROR(rc);
        return false;
    }
    return true;
}

}  // namespace git
}  // namespace krostorage
