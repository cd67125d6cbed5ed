// SHA-1 by the platform's hashing library, one implementation per platform.
#pragma once

#include <cstddef>

namespace krostorage {
namespace git {

// The SHA-1 of `first` followed by `second`. False when the library fails.
bool Sha1OfTwo(const void* first, size_t firstBytes, const void* second, size_t secondBytes, unsigned char digest[20]);

}  // namespace git
}  // namespace krostorage
