// A commit's session properties as the recovery tool reads them: the
// "properties" blob of the commit's tree, decoded by the one decoder
// (dto/StoredProperties.h). Read here once for status, verify and salvage;
// a failure says which step failed and why, in libgit2's or the decoder's words.
#pragma once

#include <git2.h>

#include <cstdint>
#include <string>

#include "dto/ProductionProperties.h"
#include "krostorage/GitWrap.h"

namespace projectfolder {

enum class SessionProblem {
    kCommit,        // the commit cannot be read
    kTree,          // its tree cannot be read
    kNoProperties,  // its tree has no "properties" blob
    kBlob,          // the blob cannot be read
    kNotJSON,       // the blob is not JSON
    kNotDecoded,    // JSON, but not the record (or the decoder failed otherwise)
};

struct SessionFailure {
    SessionProblem problem = SessionProblem::kCommit;
    std::string cause;  // libgit2's or the decoder's text
};

// The properties and the commit time (seconds since 1970 UTC) of commit `id`.
// False, with `failure`, when a step fails; `properties` and `time` unchanged then.
bool ReadCommitSession(const krostorage::git::RepoPtr& repo, const git_oid& id,
                       Oxalin::dto::ProductionProperties& properties, int64_t& time, SessionFailure& failure);

}  // namespace projectfolder
