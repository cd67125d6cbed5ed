// Small libgit2 helpers of the hub tool: failures become exceptions
// with libgit2's message, ids become hex text, bytes become objects.
#pragma once

#include <git2.h>

#include <string>

#include "krostorage/GitReport.h"

namespace hub {

// Throws std::runtime_error("<what>: <libgit2's message>") when `code` is not 0.
void CheckGit(int code, const std::string& what);

std::string HexId(const git_oid& id);

// libgit2's message for the last failure, or a stand-in when it has none.
using krostorage::git::LastErrorText;

// Writes `bytes` as an object of `type` into `odb`; its id.
git_oid WriteObject(git_odb* odb, const std::string& bytes, git_object_t type);

}  // namespace hub
