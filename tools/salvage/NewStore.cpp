#include "NewStore.h"

#include <git2/sys/odb_backend.h>

#include <cstring>
#include <stdexcept>

#include "SalvageTexts.h"
#include "krostorage/Git.h"
#include "krostorage/ObjectDatabaseFile.h"

namespace salvage {

namespace {

bool KnownType(int64_t type) {
    return type == GIT_OBJECT_COMMIT || type == GIT_OBJECT_TREE || type == GIT_OBJECT_BLOB || type == GIT_OBJECT_TAG;
}

}  // namespace

NewStore::NewStore(const std::filesystem::path& gitFolder, const std::filesystem::path& dbPath) {
    std::string error;
    if (!krostorage::git::CreateObjectDatabaseFile(dbPath, error))
        throw std::runtime_error("cannot make the new store " + dbPath.u8string() + ": " + error);
    mRepo = krostorage::git::OpenRepositoryOnObjectDatabase(krocore::filesupport::Dir(gitFolder), dbPath);
    if (git_repository_odb(&mOdb.ptr, mRepo->ptr) != 0 || git_odb_get_backend(&mBackend, mOdb.ptr, 0) != 0)
        throw std::runtime_error("cannot reach the objects of the new store: " + LastGitMessage());
}

bool NewStore::Add(const RecoveredRow& row, std::string& error) {
    ++mCounts.read;
    // The size column is only a copy of the body's length; the id, which
    // hashes type and body, is what vouches for a row.
    if (!row.id || row.idBytes != GIT_OID_RAWSZ || !KnownType(row.type) || (!row.dataIsBlob)) {
        ++mCounts.dropped;
        return true;
    }
    const void* data = row.dataBytes > 0 ? row.data : "";
    const size_t bytes = static_cast<size_t>(row.dataBytes);
    const git_object_t type = static_cast<git_object_t>(row.type);
    git_oid computed;
    if (git_odb_hash(&computed, data, bytes, type) != 0 || std::memcmp(computed.id, row.id, GIT_OID_RAWSZ) != 0) {
        ++mCounts.dropped;
        return true;
    }
    const std::string key(static_cast<const char*>(row.id), GIT_OID_RAWSZ);
    if (!mKept.insert(key).second) {
        ++mCounts.duplicates;
        return true;
    }
    // Straight to the store's backend: libgit2's own write would hash the
    // body again, and ask the store first whether it holds it.
    if (mBackend->write(mBackend, &computed, data, bytes, type) != 0) {
        mKept.erase(key);
        error = "cannot write an object into the new store: " + LastGitMessage();
        return false;
    }
    ++mCounts.kept;
    if (type == GIT_OBJECT_COMMIT) mCommits.push_back(computed);
    return true;
}

bool NewStore::Commit(std::string& error) {
    if (krostorage::git::SQLite3OdbBackend::CommitPendingObjects(mRepo)) return true;
    error = "cannot commit the new store: " + LastGitMessage();
    return false;
}

}  // namespace salvage
