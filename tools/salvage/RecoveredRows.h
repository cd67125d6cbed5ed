// Object rows as SQLite's recovery wrote them into a new database: those of
// the "objects" table where its schema survived (salvage has them handed
// over as they are read instead, and that table left empty), and those of
// "lost_and_found" with the four fields of an object row (rows whose table
// root was lost). Read with the system's SQLite: the database SQLite's
// recovery writes is an ordinary one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace salvage {

struct RecoveredRow {
    const void* id = nullptr;  // null when the field is not a blob
    int idBytes = 0;
    int64_t type = 0;
    int64_t size = 0;
    const void* data = nullptr;  // null for zero bytes
    int dataBytes = 0;
    bool dataIsBlob = false;
};

// Told how many rows were read of all there are: once before the first
// (with 0), and after each.
using RowProgress = std::function<void(uint64_t done, uint64_t total)>;

// Calls `row` for every row, in no particular order. False, with `error`,
// when the database cannot be read to its end.
bool ForEachRecoveredRow(const std::filesystem::path& recovered, const std::function<void(const RecoveredRow&)>& row,
                         const RowProgress& progress, std::string& error);

}  // namespace salvage
