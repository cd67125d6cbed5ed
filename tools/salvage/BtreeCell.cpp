/*
 * Decodes cells from pages that may be damaged, checking each position against the usable size
 * before relying on it. CellPointersOf bounds the pointer array, ReadCellAt takes one pointer from
 * it, and ReadCell measures the payload that pointer leads to.
 */
#include "BtreeCell.h"

#include <algorithm>

namespace salvage {

bool ReadVarint(const unsigned char* bytes, uint32_t& at, uint32_t end, uint64_t& value) {
    value = 0;
    for (int i = 0; i < 9; ++i) {
        if (at >= end) return false;
        const unsigned char byte = bytes[at++];
        // Eight bytes give 7 bits each and the ninth all 8, together 64.
        if (i == 8) {
            value = (value << 8) | byte;
            return true;
        }
        value = (value << 7) | (byte & 0x7f);
        // A clear top bit ends the number: 0x81 0x00 is 1 * 128 + 0 = 128.
        if (!(byte & 0x80)) return true;
    }
    return true;
}

bool ReadCell(const unsigned char* page, uint32_t cell, unsigned char type, uint32_t usable, uint64_t pagesInFile,
              CellPayload& payload) {
    const bool tableLeaf = type == kTableLeaf;
    uint32_t at = cell + (type == kIndexInterior ? 4 : 0);  // an index interior cell starts with its child
    if (!ReadVarint(page, at, usable, payload.size)) return false;
    if (tableLeaf && !ReadVarint(page, at, usable, payload.rowid)) return false;
    if (payload.size > 0xffffffffu) return false;
    // Signed, so the subtractions below cannot wrap.
    const int64_t u = usable;
    const int64_t most = tableLeaf ? u - 35 : ((u - 12) * 64 / 255) - 23;
    const int64_t least = ((u - 12) * 32 / 255) - 23;
    const int64_t claimed = static_cast<int64_t>(payload.size);
    int64_t local = claimed;
    if (claimed > most) {
        // With 4096 usable bytes, a table leaf payload of 5000 gives 489 + 4511 % 4092 = 908 local
        // bytes, leaving 4092, exactly one overflow page.
        const int64_t k = least + ((claimed - least) % (u - 4));
        local = k <= most ? k : least;
    }
    payload.at = at;
    payload.local = static_cast<uint32_t>(local);
    if (claimed <= most) return at + local <= usable;
    // The rest is on overflow pages of usable-4 bytes each, which are pages
    // of this file other than this one.
    if (at + local + 4 > usable) return false;
    // In a file of 3 pages at most 2 can hold overflow, 8184 bytes at 4096 usable; the check for 0
    // keeps the subtraction from wrapping.
    return static_cast<uint64_t>(claimed - local) <= (pagesInFile > 0 ? pagesInFile - 1 : 0) * (usable - 4);
}

CellPointers CellPointersOf(const unsigned char* page, uint32_t offset, unsigned char type, uint32_t usable) {
    CellPointers pointers;
    // Interior pages name their right-most child in the header's last four bytes.
    pointers.array = offset + (type == kIndexInterior || type == kTableInterior ? 12 : 8);
    // Leaves both counts at 0, and keeps the subtraction below from wrapping.
    if (pointers.array > usable) return pointers;
    pointers.claimed = Get16(page + offset + 3);
    pointers.fitting = std::min(pointers.claimed, (usable - pointers.array) / 2);
    return pointers;
}

bool ReadCellAt(const unsigned char* page, const CellPointers& pointers, uint32_t index, unsigned char type,
                uint32_t usable, uint64_t pagesInFile, uint32_t& cell, CellPayload& payload) {
    // `index` must be below pointers.fitting, or this reads past the pointer array.
    cell = Get16(page + pointers.array + 2 * index);
    return cell >= pointers.End() && cell < usable && ReadCell(page, cell, type, usable, pagesInFile, payload);
}

}  // namespace salvage
