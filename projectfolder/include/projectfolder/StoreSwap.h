// How salvage puts a new object database in place of a damaged one, as steps
// of a plan, and how a swap a kill cut short is told and finished: the names
// are written here once, for salvage, the recovery tool and status alike.
//
// Order, each step durable before the next: the new store is complete and
// synced under its scratch name ("odb.sqlite3.salvage-<pid>"), and
// "production" already names a commit it holds; then the damaged store is
// renamed to "odb.sqlite3.damaged-<stamp>", then each journal beside it
// likewise (so that no journal is ever beside the new store for SQLite to
// play into it), then the new store takes the live name. A folder with no
// live store, a kept-aside store and one salvage scratch is a swap cut short:
// the same steps finish it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "projectfolder/FolderPlan.h"

namespace projectfolder {

// The journals beside a database that SQLite plays back ("-journal", "-wal").
std::vector<std::filesystem::path> JournalsOf(const std::filesystem::path& database);
// Those and the WAL index ("-shm"): what goes with the database when it moves.
std::vector<std::filesystem::path> CompanionsOf(const std::filesystem::path& database);

// The scratch name of the new store salvage builds: "odb.sqlite3.salvage-<pid>".
std::filesystem::path SalvageScratchPath(const std::filesystem::path& gitFolder);
// Every salvage scratch store in the folder, of any run, sorted.
std::vector<std::filesystem::path> SalvageScratches(const std::filesystem::path& gitFolder);

// Names salvage keeps the damaged files under: "odb.sqlite3.damaged-<stamp>",
// "odb.sqlite3-journal.damaged-<stamp>" and the like.
bool IsKeptAsideName(const std::string& name);       // the store or one of its journals
bool IsKeptAsideStoreName(const std::string& name);  // the store itself
// Branch locks salvage kept aside with the damaged store because they named a
// commit that did not survive ("git/production.lock.damaged-<stamp>"), sorted.
std::vector<std::filesystem::path> KeptAsideLocks(const std::filesystem::path& gitFolder);
// "<entry>.damaged-<stamp>", or with "-2", "-3", ... when that is taken.
std::filesystem::path KeptAsidePath(const std::filesystem::path& entry, const std::string& stamp);

// Adds the swap's steps: the damaged store (when it is still live) and its
// journals renamed aside with `stamp`, then `scratch` renamed onto the store.
void AddStoreSwapSteps(Plan& plan, const std::filesystem::path& gitFolder, const std::filesystem::path& scratch,
                       const std::string& stamp);

// A swap cut short: no live store, a kept-aside store, one salvage scratch.
struct HalfDoneSwap {
    std::filesystem::path scratch;
    std::string stamp;  // the kept-aside store's, for its journals
};
std::optional<HalfDoneSwap> FindHalfDoneSwap(const std::filesystem::path& gitFolder);

}  // namespace projectfolder
