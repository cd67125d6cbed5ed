#include "NewStore.h"

#include <git2/sys/odb_backend.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "SalvageTexts.h"
#include "krocore/filesupport/NativeEntry.h"
#include "krostorage/Git.h"
#include "krostorage/ObjectDatabaseFile.h"
#include "krostorage/ObjectHash.h"

namespace salvage {

namespace {

// Some thousands of rows: the index's pages a batch touches are then few
// enough to stay in SQLite's cache between two of its rows.
const size_t kBatchBytes = 1 << 20;

bool KnownType(int64_t type) {
    return type == GIT_OBJECT_COMMIT || type == GIT_OBJECT_TREE || type == GIT_OBJECT_BLOB || type == GIT_OBJECT_TAG;
}

}  // namespace

NewStore::NewStore(const std::filesystem::path& gitFolder, const std::filesystem::path& dbPath) {
    std::string error;
    // As private as the damaged store it is to replace.
    const int mode = krocore::filesupport::PermissionBitsOf(gitFolder / krostorage::git::kObjectDatabaseName);
    if (!krostorage::git::CreateObjectDatabaseFile(dbPath, mode, error))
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
    if (!krostorage::git::HashObject(type, data, bytes, computed) || std::memcmp(computed.id, row.id, GIT_OID_RAWSZ) != 0) {
        ++mCounts.dropped;
        return true;
    }
    if (mGraph.Kept(computed)) {
        ++mCounts.duplicates;
        return true;
    }
    ++mCounts.kept;
    mGraph.Keep(computed, type, data, bytes);
    if (mPending.empty()) mBodies.reserve(kBatchBytes);
    mPending.push_back(Pending{computed, type, mBodies.size(), bytes});
    mBodies.append(static_cast<const char*>(data), bytes);
    return mBodies.size() + mPending.size() * sizeof(Pending) < kBatchBytes || WriteOut(error);
}

bool NewStore::WriteOut(std::string& error) {
    std::sort(mPending.begin(), mPending.end(),
              [](const Pending& a, const Pending& b) { return git_oid_cmp(&a.id, &b.id) < 0; });
    for (const Pending& object : mPending) {
        // Straight to the store's backend: libgit2's own write would hash
        // the body again, and ask the store first whether it holds it.
        if (mBackend->write(mBackend, &object.id, mBodies.data() + object.begin, object.bytes, object.type) != 0) {
            error = "cannot write an object into the new store: " + LastGitMessage();
            return false;
        }
    }
    mPending.clear();
    mBodies.clear();
    return true;
}

bool NewStore::Commit(std::string& error) {
    if (!WriteOut(error)) return false;
    if (krostorage::git::SQLite3OdbBackend::CommitPendingObjects(mRepo)) return true;
    error = "cannot commit the new store: " + LastGitMessage();
    return false;
}

}  // namespace salvage
