// Object rows read straight from the pages of a private copy, for where
// SQLite's recovery stops: every table leaf page, wherever it lies (no
// b-tree is walked, so a lost root or interior page costs nothing), each
// cell decoded as a record and its overflow chain followed. What cannot be
// decoded is left out and counted; nothing read is trusted, since the new
// store keeps only rows whose id is the hash of their type and body.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "RecoveredRows.h"

namespace salvage {

struct PageRowsReport {
    uint32_t pageSize = 0;   // 0: the file's header is not SQLite's, and nothing was read
    uint64_t pages = 0;      // pages read
    uint64_t leaves = 0;     // table leaf pages among them
    uint64_t rows = 0;       // records of an object row's four fields, handed on
    uint64_t others = 0;     // records of another number of fields (the schema's, say)
    uint64_t undecoded = 0;  // cells that cannot be read as a record, left out
};

// Called now and then with the pages read so far and all of them.
using PageProgress = std::function<void(uint64_t done, uint64_t total)>;

// Calls `row` for every record of four fields (an id, a type, a size and a
// body, as the objects table holds them) on the table leaf pages of the
// SQLite file `file`, in the order of the pages; the row's bytes are valid
// during the call only. Holds a page or two and one record at a time. A
// cell whose overflow chain comes back to a page it passed, or names a
// page outside the file, or ends before the record does, costs only its
// own row. Throws krocore::config::kro_exception or std::runtime_error when
// the file cannot be read.
PageRowsReport ForEachPageRow(const std::filesystem::path& file, const std::function<void(const RecoveredRow&)>& row,
                              const PageProgress& progress);

}  // namespace salvage
