// The report of a failed libgit2 call in this layer. A macro, so that every
// failing place keeps its own report state; it reads libgit2's last error, so
// it must come right after the failing call.
#pragma once

#include <git2.h>

#include "krocore/logging/StructuredLogging.h"

// The report names the reporting function as the compiler spells it.
#define KROSTORAGE_REPORT_GIT_ERROR(code)                                                                   \
    do {                                                                                                    \
        const git_error* kroGitError = giterr_last();                                                       \
        KRO_REPORT_STRUCTURED(__PRETTY_FUNCTION__, 4, "krostorage", "Git operation error",                  \
                              {{"result", static_cast<int>(code)},                                          \
                               {"arg1", 0},                                                                 \
                               {"error", kroGitError ? kroGitError->klass : 0},                             \
                               {"message", kroGitError && kroGitError->message ? kroGitError->message : ""}}); \
    } while (0)
