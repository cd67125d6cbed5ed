#include "HeaderRepair.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace salvage {

namespace {

const char kMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
// The sample: every page of a small file, else this many stretches spread
// evenly over it. A stretch is as long as the largest page, so it starts
// where a page of every size starts.
const uint64_t kStretch = 65536;
const uint64_t kStretches = 64;

uint32_t Get16(const unsigned char* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
void Put16(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}
void Put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

bool ValidPageSize(uint32_t size) { return size >= 512 && size <= 65536 && (size & (size - 1)) == 0; }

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

uint32_t PageSizeOfHeader(const unsigned char* h) {
    if (std::memcmp(h, kMagic, sizeof kMagic) != 0) return 0;
    const uint32_t raw = Get16(h + 16);
    const uint32_t size = raw == 1 ? 65536 : raw;
    const bool right = ValidPageSize(size) && (h[18] == 1 || h[18] == 2) && (h[19] == 1 || h[19] == 2) &&
                       h[21] == 64 && h[22] == 32 && h[23] == 32;
    return right ? size : 0;
}

uint32_t GuessPageSize(std::istream& file, uint64_t length) {
    std::vector<uint64_t> starts;
    const uint64_t whole = (length + kStretch - 1) / kStretch;
    if (whole <= kStretches) {
        for (uint64_t i = 0; i < whole; ++i) starts.push_back(i * kStretch);
    } else {
        for (uint64_t i = 0; i < kStretches; ++i) starts.push_back(whole * i / kStretches * kStretch);
    }
    const int kSizes = 8;  // 512 .. 65536
    uint64_t counts[kSizes] = {};
    std::vector<unsigned char> stretch(kStretch);
    for (const uint64_t start : starts) {
        const uint64_t want = std::min(kStretch, length - start);
        file.clear();
        file.seekg(static_cast<std::streamoff>(start));
        file.read(reinterpret_cast<char*>(stretch.data()), static_cast<std::streamsize>(want));
        const uint64_t got = static_cast<uint64_t>(file.gcount());
        for (int s = 0; s < kSizes; ++s) {
            const uint32_t size = 512u << s;
            for (uint64_t at = 0; at + size <= got; at += size)
                if (LooksLikeBtreePage(&stretch[at], start + at == 0 ? kHeaderSize : 0, size)) ++counts[s];
        }
    }
    // Every page of a smaller size that starts where a real page starts
    // agrees as well, so of the sizes that find the most pages the largest
    // is the file's.
    uint32_t best = 0;
    uint64_t bestCount = 0;
    for (int s = 0; s < kSizes; ++s) {
        if (counts[s] > 0 && counts[s] >= bestCount) {
            best = 512u << s;
            bestCount = counts[s];
        }
    }
    return best;
}

void BuildHeader(unsigned char* h, uint32_t size, uint64_t length) {
    std::memset(h, 0, kHeaderSize);
    std::memcpy(h, kMagic, sizeof kMagic);
    Put16(h + 16, size == 65536 ? 1 : size);
    h[18] = h[19] = 1;  // rollback journal, as the stores are written
    h[20] = 0;          // no reserved bytes per page
    h[21] = 64;
    h[22] = 32;
    h[23] = 32;
    Put32(h + 24, 1);                                                     // change counter
    Put32(h + 28, static_cast<uint32_t>((length + size - 1) / size));   // pages
    Put32(h + 40, 1);                                                     // schema cookie
    Put32(h + 44, 4);                                                     // schema format
    Put32(h + 56, 1);                                                     // UTF-8
    Put32(h + 92, 1);                                                     // the page count is valid for change 1
    Put32(h + 96, 3040001);
}

}  // namespace salvage
