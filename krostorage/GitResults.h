// How this layer tells "nothing there" from a failure in libgit2's results.
#pragma once

#include <git2.h>

namespace krostorage {
namespace git {

// A missing reference or object, or a branch without commits yet: an answer,
// not a failure to report.
inline bool IsAbsence(int code) { return code == GIT_ENOTFOUND || code == GIT_EUNBORNBRANCH; }

}  // namespace git
}  // namespace krostorage
