// The report of a failed libgit2 call in this layer. A macro, so that every
// failing place keeps its own report state; it reads libgit2's last error, so
// it must come right after the failing call.
#pragma once

#include <git2.h>

#include <string>

#include "krocore/logging/StructuredLogging.h"

namespace krostorage {
namespace git {
// libgit2's last failure: its class (0 when none) and message, or a stand-in
// when it has none. Read it right after the failing call: a later call may
// replace it.
struct LastError {
    int klass = 0;
    std::string message;
};
LastError LastGitError();
std::string LastErrorText();  // LastGitError().message
}  // namespace git
}  // namespace krostorage

// The report names the reporting function as the compiler spells it.
#define KROSTORAGE_REPORT_GIT_ERROR(code)                                                                   \
    do {                                                                                                    \
        const krostorage::git::LastError kroGitError = krostorage::git::LastGitError();                    \
        KRO_REPORT_STRUCTURED(__PRETTY_FUNCTION__, 4, "krostorage", "Git operation error",                  \
                              {{"result", static_cast<int>(code)},                                          \
                               {"arg1", 0},                                                                 \
                               {"error", kroGitError.klass},                                                \
                               {"message", kroGitError.message.c_str()}});                                  \
    } while (0)
