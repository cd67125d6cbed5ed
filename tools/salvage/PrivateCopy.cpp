#include "PrivateCopy.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "BtreeCell.h"
#include "HeaderRepair.h"
#include "krocore/filesupport/NativeFile.h"
#include "krocore/filesupport/ScratchFolder.h"

namespace salvage {

namespace {

void Put16(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

}  // namespace

uint32_t DropImpossibleCells(unsigned char* page, uint32_t offset, uint32_t usable, uint64_t pagesInFile) {
    if (offset + 12 > usable) return 0;
    const unsigned char type = page[offset];
    // Table interior cells hold a child and a key only: nothing to claim.
    if (type != kIndexInterior && type != kIndexLeaf && type != kTableLeaf) return 0;
    const CellPointers pointers = CellPointersOf(page, offset, type, usable);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < pointers.fitting; ++i) {
        uint32_t cell = 0;
        CellPayload payload;
        if (!ReadCellAt(page, pointers, i, type, usable, pagesInFile, cell, payload)) continue;
        Put16(page + pointers.array + 2 * kept++, cell);
    }
    if (kept == pointers.claimed) return 0;
    Put16(page + offset + 3, kept);
    return pointers.claimed - kept;
}

CopyReport MakePrivateCopy(const std::filesystem::path& from, const std::filesystem::path& to,
                           const CopyProgress& progress) {
    CopyReport report;
    krocore::filesupport::NativeFile source = krocore::filesupport::NativeFile::OpenForReading(from);
    const uint64_t length = source.Length();
    unsigned char header[kHeaderSize] = {};
    if (length < kHeaderSize || source.Read(header, kHeaderSize) != kHeaderSize) return report;
    uint32_t reserved = 0;
    report.pageSize = PageSizeOfHeader(header);
    if (report.pageSize != 0) {
        reserved = header[20];
    } else {
        std::ifstream sample(from, std::ios::binary);
        if (!sample) throw std::runtime_error("cannot read " + from.u8string());
        report.pageSize = GuessPageSize(sample, length);
        if (report.pageSize == 0) return report;
        BuildHeader(header, report.pageSize, length);
        report.headerRebuilt = true;
    }
    const uint32_t size = report.pageSize;
    const uint32_t usable = size > reserved ? size - reserved : size;
    report.pages = (length + size - 1) / size;

    krocore::filesupport::NativeFile target = krocore::filesupport::CreateOwnerOnlyFile(to);
    // A whole number of pages at a time, whatever the page size.
    const uint64_t chunkPages = std::max<uint64_t>(1, (1u << 20) / size);
    std::vector<unsigned char> chunk(chunkPages * size);
    std::memcpy(chunk.data(), header, kHeaderSize);
    uint64_t filled = kHeaderSize;  // bytes of the chunk read
    uint64_t page = 0;              // the chunk's first page, from 0
    // The end of the last page that holds a byte other than zero: the copy
    // ends there, since pages of zeros after it hold nothing, and SQLite's
    // recovery would read each of them (a file of 8 GiB of holes is read as
    // 2 million pages), as it reads a file cut short.
    uint64_t end = std::min<uint64_t>(length, size);
    for (uint64_t copied = 0; copied < length;) {
        if (filled == 0) {
            // A hole of a sparse file stays a hole in the copy: it reads as
            // zeros, and zero pages are what SQLite's recovery skips anyway.
            const uint64_t data = source.DataFrom(copied) / size * size;
            if (data > copied) {
                page += (data - copied) / size;
                copied = data;
                if (progress) progress(page, report.pages);
                if (copied >= length) break;
            }
            source.Seek(copied);  // finding the data may have moved it
        }
        const uint64_t want = std::min<uint64_t>(chunk.size() - filled, length - copied - filled);
        const uint64_t got = want ? source.Read(chunk.data() + filled, want) : 0;
        if (got != want) throw std::runtime_error("the store " + from.u8string() + " ended while it was copied");
        filled += got;
        // A short last page is read by SQLite as if its missing end were zeros.
        const uint64_t pagesHere = (filled + size - 1) / size;
        std::fill(chunk.begin() + static_cast<std::ptrdiff_t>(filled),
                  chunk.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(pagesHere * size, chunk.size())), 0);
        for (uint64_t i = 0; i < pagesHere; ++i) {
            unsigned char* const at = chunk.data() + i * size;
            const uint32_t offset = page + i == 0 ? kHeaderSize : 0;
            const uint32_t dropped = DropImpossibleCells(at, offset, usable, report.pages);
            report.cellsDropped += dropped;
            if (dropped) ++report.pagesWithDroppedCells;
            if (offset + 8 <= usable && at[offset] == kTableLeaf) report.leafCells += Get16(at + offset + 3);
        }
        const auto last = std::find_if(std::make_reverse_iterator(chunk.begin() + static_cast<std::ptrdiff_t>(filled)),
                                       chunk.rend(), [](unsigned char c) { return c != 0; });
        if (last != chunk.rend()) {
            const uint64_t used = static_cast<uint64_t>(chunk.rend() - last);  // bytes up to the last non-zero one
            end = std::max(end, std::min(copied + filled, copied + (used + size - 1) / size * size));
            target.Seek(copied);
            target.Write(chunk.data(), filled);
        }
        copied += filled;
        page += pagesHere;
        filled = 0;
        if (progress) progress(page, report.pages);
    }
    target.Truncate(end);
    target.Close();
    return report;
}

}  // namespace salvage
