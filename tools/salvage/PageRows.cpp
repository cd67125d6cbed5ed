#include "PageRows.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <set>
#include <vector>

#include "BtreeCell.h"
#include "HeaderRepair.h"
#include "krocore/filesupport/NativeFile.h"

namespace salvage {

namespace {

// The most a row's field can hold where the caller takes its length as an int.
const uint64_t kMostRecordBytes = 0x7fffffff;

// Bytes of a field of serial type `type` in a record's body (10 and 11 are
// never written).
uint64_t FieldBytes(uint64_t type) {
    static const uint64_t kFixed[12] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, 0, 0};
    return type < 12 ? kFixed[type] : (type - 12) / 2;
}

bool IsInteger(uint64_t type) { return (type >= 1 && type <= 6) || type == 8 || type == 9; }
bool IsBlob(uint64_t type) { return type >= 12 && type % 2 == 0; }

int64_t IntegerOf(uint64_t type, const unsigned char* bytes, uint64_t count) {
    if (type == 8) return 0;
    if (type == 9) return 1;
    uint64_t value = bytes[0] & 0x80 ? ~uint64_t(0) : 0;  // signed, big-endian
    for (uint64_t i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return static_cast<int64_t>(value);
}

enum class Record { kObjectRow, kOther, kUndecoded };

// The record `bytes` (its `count` bytes) as an object row's four fields.
Record DecodeRecord(const unsigned char* bytes, uint32_t count, RecoveredRow& row) {
    uint32_t at = 0;
    uint64_t headerBytes = 0;
    if (!ReadVarint(bytes, at, count, headerBytes) || headerBytes < at || headerBytes > count) return Record::kUndecoded;
    const uint32_t headerEnd = static_cast<uint32_t>(headerBytes);
    struct Field {
        uint64_t type;
        uint32_t at;
        uint32_t bytes;
    } fields[4] = {};
    int found = 0;
    uint32_t body = headerEnd;
    while (at < headerEnd) {
        uint64_t type = 0;
        if (!ReadVarint(bytes, at, headerEnd, type) || type == 10 || type == 11) return Record::kUndecoded;
        const uint64_t size = FieldBytes(type);
        if (size > count - body) return Record::kUndecoded;
        if (found < 4) fields[found] = Field{type, body, static_cast<uint32_t>(size)};
        ++found;
        body += static_cast<uint32_t>(size);
    }
    if (found != 4) return Record::kOther;
    const Field& id = fields[0];
    const Field& type = fields[1];
    const Field& size = fields[2];
    const Field& data = fields[3];
    if (IsBlob(id.type)) {
        row.id = bytes + id.at;
        row.idBytes = static_cast<int>(id.bytes);
    }
    row.type = IsInteger(type.type) ? IntegerOf(type.type, bytes + type.at, type.bytes) : -1;
    row.size = IsInteger(size.type) ? IntegerOf(size.type, bytes + size.at, size.bytes) : 0;
    row.dataIsBlob = IsBlob(data.type);
    if (row.dataIsBlob && data.bytes > 0) {
        row.data = bytes + data.at;
        row.dataBytes = static_cast<int>(data.bytes);
    }
    return Record::kObjectRow;
}

class PageReader {
public:
    PageReader(const std::filesystem::path& file, uint64_t length, uint32_t size, uint32_t usable,
               const std::function<void(const RecoveredRow&)>& row, PageRowsReport& report)
        : mFile(file), mChains(file, std::ios::binary), mLength(length), mSize(size), mUsable(usable),
          mPages((length + size - 1) / size), mOverflow(size), mRow(row), mReport(report) {
        if (!mChains) throw std::runtime_error("cannot read " + file.u8string());
    }

    uint64_t Pages() const { return mPages; }

    // The cells of page `number` (its bytes `page`) when it is a table leaf.
    void ReadLeaf(const unsigned char* page, uint64_t number) {
        const uint32_t offset = number == 1 ? static_cast<uint32_t>(kHeaderSize) : 0;
        if (offset + 8 > mUsable || page[offset] != kTableLeaf) return;
        ++mReport.leaves;
        const CellPointers pointers = CellPointersOf(page, offset, kTableLeaf, mUsable);
        // Pointers that would run off the page are no cells.
        mReport.undecoded += pointers.claimed - pointers.fitting;
        for (uint32_t i = 0; i < pointers.fitting; ++i) {
            uint32_t cell = 0;
            CellPayload payload;
            if (!ReadCellAt(page, pointers, i, kTableLeaf, mUsable, mPages, cell, payload) ||
                payload.size > kMostRecordBytes) {
                ++mReport.undecoded;
                continue;
            }
            // Bounded by the file's pages (ReadCell), so by what the file holds.
            mRecord.resize(payload.size);
            if (payload.local) std::memcpy(mRecord.data(), page + payload.at, payload.local);
            if (payload.Overflows() && !ReadChain(Get32(page + payload.at + payload.local), payload.local, number)) {
                ++mReport.undecoded;
                continue;
            }
            RecoveredRow row;
            switch (DecodeRecord(mRecord.data(), static_cast<uint32_t>(mRecord.size()), row)) {
                case Record::kObjectRow:
                    ++mReport.rows;
                    mRow(row);
                    break;
                case Record::kOther:
                    ++mReport.others;
                    break;
                case Record::kUndecoded:
                    ++mReport.undecoded;
                    break;
            }
        }
    }

private:
    // The rest of the record from its overflow pages, `first` on, into
    // mRecord from `filled`. False when the chain comes back to a page it
    // (or its leaf, `leaf`) passed, names no page of the file, or ends early.
    bool ReadChain(uint32_t first, uint32_t filled, uint64_t leaf) {
        mPassed.clear();
        mPassed.insert(leaf);
        uint64_t next = first;
        for (uint64_t rest = mRecord.size() - filled; rest > 0;) {
            if (next == 0 || next > mPages || !mPassed.insert(next).second) return false;
            ReadPage(next);
            const uint64_t take = std::min<uint64_t>(mUsable - 4, rest);
            std::memcpy(mRecord.data() + filled, mOverflow.data() + 4, take);
            filled += static_cast<uint32_t>(take);
            rest -= take;
            next = Get32(mOverflow.data());
        }
        return true;
    }

    void ReadPage(uint64_t number) {
        const uint64_t start = (number - 1) * mSize;
        const uint64_t want = std::min<uint64_t>(mSize, mLength - start);
        mChains.clear();
        mChains.seekg(static_cast<std::streamoff>(start));
        mChains.read(reinterpret_cast<char*>(mOverflow.data()), static_cast<std::streamsize>(want));
        if (static_cast<uint64_t>(mChains.gcount()) != want)
            throw std::runtime_error("cannot read page " + std::to_string(number) + " of " + mFile.u8string());
        // A short last page reads as if its missing end were zeros, as SQLite reads it.
        std::fill(mOverflow.begin() + static_cast<std::ptrdiff_t>(want), mOverflow.end(), 0);
    }

    const std::filesystem::path mFile;
    std::ifstream mChains;  // the overflow pages, read where they lie
    const uint64_t mLength;
    const uint32_t mSize, mUsable;
    const uint64_t mPages;
    std::vector<unsigned char> mOverflow;
    std::vector<unsigned char> mRecord;  // the record read last
    // The pages of the chain read last: as many as its record needs, and
    // emptied in as many steps.
    std::set<uint64_t> mPassed;
    const std::function<void(const RecoveredRow&)>& mRow;
    PageRowsReport& mReport;
};

}  // namespace

PageRowsReport ForEachPageRow(const std::filesystem::path& file, const std::function<void(const RecoveredRow&)>& row,
                              const PageProgress& progress) {
    PageRowsReport report;
    krocore::filesupport::NativeFile pages = krocore::filesupport::NativeFile::OpenForReading(file);
    const uint64_t length = pages.Length();
    unsigned char header[kHeaderSize] = {};
    if (length < kHeaderSize || pages.Read(header, kHeaderSize) != kHeaderSize) return report;
    const uint32_t size = PageSizeOfHeader(header);
    if (size == 0) return report;
    const uint32_t reserved = header[20];
    const uint32_t usable = size > reserved ? size - reserved : size;
    report.pageSize = size;
    PageReader reader(file, length, size, usable, row, report);
    std::vector<unsigned char> page(size);
    std::memcpy(page.data(), header, kHeaderSize);
    uint64_t filled = kHeaderSize;
    for (uint64_t number = 1; number <= reader.Pages(); ++number) {
        const uint64_t want = std::min<uint64_t>(size, length - (number - 1) * size) - filled;
        if (want && pages.Read(page.data() + filled, want) != want)
            throw std::runtime_error("the file " + file.u8string() + " ended while it was read");
        std::fill(page.begin() + static_cast<std::ptrdiff_t>(filled + want), page.end(), 0);
        filled = 0;
        ++report.pages;
        reader.ReadLeaf(page.data(), number);
        if (progress) progress(number, reader.Pages());
    }
    return report;
}

}  // namespace salvage
