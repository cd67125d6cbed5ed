// The 100-byte header of a SQLite file, checked and, when it cannot be
// right, made anew: SQLite reads nothing from a file whose header is gone,
// though every page after it may be intact. The page size is found by trying
// each size SQLite allows on a sample of the pages themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>

namespace salvage {

constexpr size_t kHeaderSize = 100;

// The page size `header` names when it is a header SQLite writes; 0 when it
// cannot be one.
uint32_t PageSizeOfHeader(const unsigned char* header);

// The page size that most of the sampled pages of `file` (`length` bytes)
// agree on, judged by their b-tree page headers; 0 when no size fits a
// single page. Reads at most a few MiB, whatever the file's size.
uint32_t GuessPageSize(std::istream& file, uint64_t length);

// A header SQLite accepts for a file of `length` bytes in pages of `size`.
void BuildHeader(unsigned char* header, uint32_t size, uint64_t length);

}  // namespace salvage
