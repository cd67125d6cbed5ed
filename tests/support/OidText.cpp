/*
 * Formats a libgit2 id through a stack buffer that holds every digit plus the terminator.
 */
#include "support/OidText.h"

namespace testsupport {

std::string OidText(const git_oid& id) {
    char text[GIT_OID_HEXSZ + 1];
    git_oid_tostr(text, sizeof text, &id);
    return text;
}

}  // namespace testsupport
