#include "HeaderRepair.h"

#include <cstring>

#include "krocore/config/Config.h"
#include "krocore/filesupport/NativeFile.h"

namespace salvage {

namespace {

const char kMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
const size_t kHeaderSize = 100;

uint32_t Get16(const unsigned char* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
void Put16(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}
void Put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

bool ValidPageSize(uint32_t size) { return size >= 512 && size <= 65536 && (size & (size - 1)) == 0; }

// The header as SQLite writes it: magic, a page size it allows, the file
// format bytes and the fixed payload fractions.
bool HeaderLooksRight(const unsigned char* h) {
    if (std::memcmp(h, kMagic, sizeof kMagic) != 0) return false;
    const uint32_t raw = Get16(h + 16);
    const uint32_t size = raw == 1 ? 65536 : raw;
    return ValidPageSize(size) && (h[18] == 1 || h[18] == 2) && (h[19] == 1 || h[19] == 2) && h[21] == 64 &&
           h[22] == 32 && h[23] == 32;
}

// A b-tree page header at `offset` of a page of `size` bytes that starts at
// `page`: a known page type, and a cell pointer array and cells that fit.
bool LooksLikeBtreePage(const unsigned char* page, size_t offset, uint32_t size) {
    const unsigned char* h = page + offset;
    const unsigned char type = h[0];
    if (type != 2 && type != 5 && type != 10 && type != 13) return false;
    const size_t headerBytes = (type == 2 || type == 5) ? 12 : 8;
    const uint32_t firstFree = Get16(h + 1);
    const uint32_t cells = Get16(h + 3);
    uint32_t content = Get16(h + 5);
    if (content == 0) content = 65536;
    const size_t pointers = offset + headerBytes + 2 * static_cast<size_t>(cells);
    if (pointers > size || content > size || content < pointers) return false;
    if (firstFree != 0 && (firstFree < pointers || firstFree >= size)) return false;
    if (h[7] > 60) return false;  // fragmented bytes: SQLite defragments long before
    for (uint32_t i = 0; i < cells; ++i) {
        const uint32_t cell = Get16(h + headerBytes + 2 * i);
        if (cell < content || cell >= size) return false;
    }
    return true;
}

}  // namespace

uint32_t GuessPageSize(const std::string& bytes) {
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
    uint32_t best = 0;
    uint64_t bestCount = 0;
    // Every page of a smaller size that starts where a real page starts
    // agrees as well, so of the sizes that find the most pages the largest
    // is the file's.
    for (uint32_t size = 512; size <= 65536; size *= 2) {
        const uint64_t pages = bytes.size() / size;
        uint64_t count = 0;
        for (uint64_t i = 0; i < pages; ++i) {
            const unsigned char* page = data + i * size;
            if (LooksLikeBtreePage(page, i == 0 ? kHeaderSize : 0, size)) ++count;
        }
        if (count > 0 && count >= bestCount) {
            best = size;
            bestCount = count;
        }
    }
    return best;
}

bool CheckAndRepairHeader(const std::filesystem::path& file, HeaderCheck& result, std::string& error) {
    try {
        krocore::filesupport::NativeFile reader = krocore::filesupport::NativeFile::OpenForReading(file);
        const uint64_t length = reader.Length();
        unsigned char header[kHeaderSize] = {};
        if (length < kHeaderSize || reader.Read(header, kHeaderSize) != kHeaderSize) {
            result = HeaderCheck();
            return true;
        }
        if (HeaderLooksRight(header)) {
            const uint32_t raw = Get16(header + 16);
            result = HeaderCheck();
            result.pageSize = raw == 1 ? 65536 : raw;
            return true;
        }
        // Linear in the file, as the rest of salvage is; the copy is private.
        std::string bytes(static_cast<size_t>(length), '\0');
        std::memcpy(&bytes[0], header, kHeaderSize);
        if (reader.Read(&bytes[kHeaderSize], length - kHeaderSize) != length - kHeaderSize) {
            error = "the copy of the store ended early";
            return false;
        }
        const uint32_t size = GuessPageSize(bytes);
        if (size == 0) {
            result = HeaderCheck();
            return true;
        }
        unsigned char rebuilt[kHeaderSize] = {};
        std::memcpy(rebuilt, kMagic, sizeof kMagic);
        Put16(rebuilt + 16, size == 65536 ? 1 : size);
        rebuilt[18] = rebuilt[19] = 1;  // rollback journal, as the stores are written
        rebuilt[20] = 0;                // no reserved bytes per page
        rebuilt[21] = 64;
        rebuilt[22] = 32;
        rebuilt[23] = 32;
        Put32(rebuilt + 24, 1);                                    // change counter
        Put32(rebuilt + 28, static_cast<uint32_t>(length / size));  // pages, trusted below
        Put32(rebuilt + 40, 1);                                    // schema cookie
        Put32(rebuilt + 44, 4);                                    // schema format
        Put32(rebuilt + 56, 1);                                    // UTF-8
        Put32(rebuilt + 92, 1);                                    // the page count is valid for change 1
        Put32(rebuilt + 96, 3040001);
        reader.Close();
        krocore::filesupport::NativeFile copy = krocore::filesupport::NativeFile::OpenForWriting(file);
        copy.Write(rebuilt, kHeaderSize);
        copy.Sync();
        copy.Close();
        result.rebuilt = true;
        result.pageSize = size;
        return true;
    } catch (const krocore::config::kro_exception& e) {
        error = e.what();
        return false;
    }
}

}  // namespace salvage
