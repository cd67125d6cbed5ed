#include "krostorage/ObjectHash.h"

#include <cstdio>

#include "Sha1.h"

namespace krostorage {
namespace git {

bool HashObject(git_object_t type, const void* body, size_t bytes, git_oid& id) {
    if (!git_object_typeisloose(type)) return false;
    char header[64];
    const int length = std::snprintf(header, sizeof header, "%s %zu", git_object_type2string(type), bytes);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof header) return false;
    // The terminating zero is part of what git hashes.
    return Sha1OfTwo(header, static_cast<size_t>(length) + 1, bytes > 0 ? body : "", bytes, id.id);
}

}  // namespace git
}  // namespace krostorage
