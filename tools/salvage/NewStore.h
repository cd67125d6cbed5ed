// The replacement store, built row by row from what SQLite's recovery read:
// each row kept only when its id is the object id of its type and body
// (nothing invented), each object once.
#pragma once

#include <git2.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "RecoveredRows.h"
#include "krostorage/GitWrap.h"

namespace salvage {

struct RowCounts {
    uint64_t read = 0;
    uint64_t kept = 0;
    uint64_t dropped = 0;     // not an object whose id matches its type and body
    uint64_t duplicates = 0;  // an object already kept (read from more than one place)
};

// Raw 20-byte ids of the objects kept.
using IdSet = std::unordered_set<std::string>;

class NewStore {
public:
    // The repository of `gitFolder` (its refs) over the new object database
    // `dbPath`, which must not exist yet. Throws std::runtime_error.
    NewStore(const std::filesystem::path& gitFolder, const std::filesystem::path& dbPath);

    // Checks the row and writes it when it is an object not kept yet. False
    // with `error` when the database refuses the write.
    bool Add(const RecoveredRow& row, std::string& error);
    // Makes the objects written durable. False with `error`.
    bool Commit(std::string& error);

    const krostorage::git::RepoPtr& Repo() const { return mRepo; }
    const RowCounts& Counts() const { return mCounts; }
    const IdSet& Kept() const { return mKept; }
    const std::vector<git_oid>& Commits() const { return mCommits; }

private:
    krostorage::git::RepoPtr mRepo;
    krostorage::git::Wrap<git_odb> mOdb;
    git_odb_backend* mBackend = nullptr;  // the store's own, owned by mOdb
    RowCounts mCounts;
    IdSet mKept;
    std::vector<git_oid> mCommits;
};

}  // namespace salvage
