#include "krostorage/ObjectHash.h"

#include <charconv>
#include <cstring>

#include "Sha1.h"

namespace krostorage {
namespace git {

bool HashObject(git_object_t type, const void* body, size_t bytes, git_oid& id) {
    if (!git_object_typeisloose(type)) return false;
    // "<type> <size>" and its terminating zero, which git hashes too; built
    // by hand, as a formatted print costs as much as hashing a small body.
    char header[32];
    const char* name = git_object_type2string(type);
    const size_t nameBytes = std::strlen(name);
    std::memcpy(header, name, nameBytes);
    header[nameBytes] = ' ';
    char* const end = std::to_chars(header + nameBytes + 1, header + sizeof header - 1, bytes).ptr;
    *end = '\0';
    return Sha1OfTwo(header, static_cast<size_t>(end - header) + 1, bytes > 0 ? body : "", bytes, id.id);
}

}  // namespace git
}  // namespace krostorage
