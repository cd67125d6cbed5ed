// The replacement store, built row by row from what SQLite's recovery read:
// each row kept only when its id is the object id of its type and body
// (nothing invented), each object once.
#pragma once

#include <git2.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ObjectGraph.h"
#include "RecoveredRows.h"
#include "krostorage/GitWrap.h"

namespace salvage {

struct RowCounts {
    uint64_t read = 0;
    uint64_t kept = 0;
    uint64_t dropped = 0;     // not an object whose id matches its type and body
    uint64_t duplicates = 0;  // an object already kept (read from more than one place)
};

class NewStore {
public:
    // The repository of `gitFolder` (its refs) over the new object database
    // `dbPath`, which must not exist yet. Throws std::runtime_error.
    NewStore(const std::filesystem::path& gitFolder, const std::filesystem::path& dbPath);

    // Makes room for `rows` more rows to come.
    void Expect(uint64_t rows) { mGraph.Expect(rows); }
    // Checks the row and, when it is an object not kept yet, keeps it to be
    // written. False with `error` when the database refuses a write.
    bool Add(const RecoveredRow& row, std::string& error);
    // Writes what Add kept and makes every object written durable. False
    // with `error`.
    bool Commit(std::string& error);

    const krostorage::git::RepoPtr& Repo() const { return mRepo; }
    const RowCounts& Counts() const { return mCounts; }
    // What the kept objects say of each other.
    const ObjectGraph& Graph() const { return mGraph; }
    const std::vector<uint32_t>& Commits() const { return mGraph.Commits(); }

private:
    krostorage::git::RepoPtr mRepo;
    krostorage::git::Wrap<git_odb> mOdb;
    git_odb_backend* mBackend = nullptr;  // the store's own, owned by mOdb
    // Objects kept, not written yet: written a batch at a time in the order
    // of their ids, so that the store's index of ids grows in runs and not
    // one page at random for each row.
    struct Pending {
        git_oid id;
        git_object_t type;
        size_t begin;  // its body in mBodies
        size_t bytes;
    };
    std::vector<Pending> mPending;
    std::string mBodies;
    bool WriteOut(std::string& error);
    RowCounts mCounts;
    ObjectGraph mGraph;
};

}  // namespace salvage
