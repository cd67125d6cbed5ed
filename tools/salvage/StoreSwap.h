// Putting the new store in place: the damaged database and any journal
// beside it renamed aside under names that never replace anything, then the
// new database renamed onto the store's name, and the folder synced.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace salvage {

// The journals beside a database that SQLite plays back ("-journal", "-wal").
std::vector<std::filesystem::path> JournalsOf(const std::filesystem::path& database);
// Those and the WAL index ("-shm"): what goes with the database when it moves.
std::vector<std::filesystem::path> CompanionsOf(const std::filesystem::path& database);

struct SwapResult {
    std::vector<std::filesystem::path> keptAside;  // the damaged database first, then its journals
};

// Renames `database` and its companions to "<name>.damaged-<stamp>" (with
// "-2", "-3", ... when taken), then `replacement` onto `database`. False with
// `error` when a rename fails: the entries already renamed are in `result`.
bool SwapInNewStore(const std::filesystem::path& database, const std::filesystem::path& replacement,
                    const std::string& stamp, SwapResult& result, std::string& error);

}  // namespace salvage
