/*
 * Wraps libgit2 calls, turning error codes into exceptions, ids into text and bytes into stored
 * objects.
 */
#include "HubGit.h"

#include <stdexcept>

namespace hub {

void CheckGit(int code, const std::string& what) {
    if (code == 0) return;
    throw std::runtime_error(what + ": " + LastErrorText());
}

std::string HexId(const git_oid& id) {
    // One more than the digits, for the terminating zero.
    char hex[GIT_OID_HEXSZ + 1];
    git_oid_tostr(hex, sizeof hex, &id);
    return hex;
}

git_oid WriteObject(git_odb* odb, const std::string& bytes, git_object_t type) {
    git_oid id;
    CheckGit(git_odb_write(&id, odb, bytes.data(), bytes.size(), type), "cannot write an object");
    return id;
}

}  // namespace hub
