// The object id git gives a body of a type: the SHA-1 of "<type> <size>\0"
// and the body. Computed by the platform's hashing library (libcrypto, CNG on
// Windows), several times faster than libgit2's collision-detecting SHA-1:
// what checks that every row of a store hashes to its id reads each body once
// more, and that read is most of its time.
#pragma once

#include <git2.h>

#include <cstddef>

namespace krostorage {
namespace git {

// False when `type` is not that of an object or the library fails.
bool HashObject(git_object_t type, const void* body, size_t bytes, git_oid& id);

}  // namespace git
}  // namespace krostorage
