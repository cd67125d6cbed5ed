// SQLite's b-tree cells as salvage reads them: a cell's varints, how much of
// its payload lies on its own page, and whether the rest can be on the
// file's other pages. One rule for the private copy, which leaves out the
// cells that cannot be, and for the page-by-page reader, which reads the
// others.
#pragma once

#include <cstdint>

namespace salvage {

// Page types of SQLite's b-tree pages.
constexpr unsigned char kIndexInterior = 0x02;
constexpr unsigned char kTableInterior = 0x05;
constexpr unsigned char kIndexLeaf = 0x0a;
constexpr unsigned char kTableLeaf = 0x0d;

inline uint32_t Get16(const unsigned char* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
inline uint32_t Get32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

// A varint of `bytes` between `at` and `end`, as SQLite writes them: false
// when it runs off the end.
bool ReadVarint(const unsigned char* bytes, uint32_t& at, uint32_t end, uint64_t& value);

// The payload of a cell: `size` bytes in all, the first `local` of them on
// the page from `at`; the rest on overflow pages of usable-4 bytes each,
// the first named by the 4 bytes after the local part.
struct CellPayload {
    uint64_t size = 0;
    uint64_t rowid = 0;  // table leaves only
    uint32_t at = 0;
    uint32_t local = 0;
    bool Overflows() const { return size > local; }
};

// A b-tree page's array of cell pointers: where it starts, how many cells
// the page's count claims, and how many of their pointers lie on the page
// (a count whose pointers would run off the page is read only as far as
// they fit).
struct CellPointers {
    uint32_t array = 0;
    uint32_t claimed = 0;
    uint32_t fitting = 0;
    // Where the pointers end and the cell area may begin.
    uint32_t End() const { return array + 2 * fitting; }
};

// The cell pointers of the page of `type` whose header is at `offset`, of
// `usable` bytes.
CellPointers CellPointersOf(const unsigned char* page, uint32_t offset, unsigned char type, uint32_t usable);

// The cell the `index`th of `pointers` names (it is `cell`), when it lies in
// the page's cell area and ReadCell reads it whole.
bool ReadCellAt(const unsigned char* page, const CellPointers& pointers, uint32_t index, unsigned char type,
                uint32_t usable, uint64_t pagesInFile, uint32_t& cell, CellPayload& payload);

// Whether the cell at `cell` of a page of type `type` (index interior,
// index leaf or table leaf) can be read whole from the page (`usable` bytes
// of it) and a file of `pagesInFile` pages, measured as SQLite's recovery
// measures it; `payload` then says where it lies.
bool ReadCell(const unsigned char* page, uint32_t cell, unsigned char type, uint32_t usable, uint64_t pagesInFile,
              CellPayload& payload);

}  // namespace salvage
