// The private copy of a damaged store that SQLite's recovery reads, made in
// one streaming pass: its header made anew when it is not SQLite's, and every
// b-tree cell that cannot be what it claims left out. SQLite's recovery
// trusts each cell's claimed payload size (it allocates it whole, and gives
// up on the whole file when that fails) and stops reading a page at the
// first cell that runs off it; in the copy such a cell costs only itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace salvage {

struct CopyReport {
    uint32_t pageSize = 0;       // 0: no page of the file looks like SQLite's; no copy was made
    bool headerRebuilt = false;  // the header was not SQLite's and the copy has a new one
    uint64_t pages = 0;          // pages of the copy
    uint64_t cellsDropped = 0;   // cells left out: their place or claimed size cannot be in the file
    uint64_t pagesWithDroppedCells = 0;
    uint64_t leafCells = 0;      // cells kept on table leaves: at most as many rows to read
};

// Called now and then with the pages copied so far and all of them.
using CopyProgress = std::function<void(uint64_t done, uint64_t total)>;

// Copies the store `from` to the new file `to` (readable by its owner only),
// reading `from` only. Throws krocore::config::kro_exception or
// std::runtime_error when a file cannot be read or written.
CopyReport MakePrivateCopy(const std::filesystem::path& from, const std::filesystem::path& to,
                           const CopyProgress& progress);

// Leaves out of the b-tree page `page` (its header at `offset`, `usable`
// bytes of it for cells) every cell that cannot be what it claims in a file
// of `pagesInFile` pages: a pointer outside the cell area, a payload that
// runs off the page, or a claimed size that more than the file's pages
// would have to hold. Returns how many it left out; other pages are left as
// they are.
uint32_t DropImpossibleCells(unsigned char* page, uint32_t offset, uint32_t usable, uint64_t pagesInFile);

}  // namespace salvage
