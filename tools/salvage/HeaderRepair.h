// The 100-byte header of a SQLite file, checked and, when it cannot be
// right, rebuilt: SQLite reads nothing from a file whose header is gone,
// though every page after it may be intact. The page size is found by trying
// each size SQLite allows on the pages themselves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace salvage {

struct HeaderCheck {
    bool rebuilt = false;    // the header was not SQLite's and was written anew
    uint32_t pageSize = 0;   // the page size the file has (0: none could be found)
};

// Looks at the header of `file` (a private copy: it is changed in place when
// the header is rebuilt). False, with `error`, when the file cannot be read
// or written; a header that cannot be rebuilt is not an error (pageSize 0).
bool CheckAndRepairHeader(const std::filesystem::path& file, HeaderCheck& result, std::string& error);

// The page size that most pages of `bytes` agree on, judged by their b-tree
// page headers; 0 when no size fits a single page.
uint32_t GuessPageSize(const std::string& bytes);

}  // namespace salvage
