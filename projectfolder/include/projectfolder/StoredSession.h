// A commit's session properties as the recovery tool reads them: the
// "properties" blob of the commit's tree, decoded by the one decoder
// (dto/StoredProperties.h). Read here once for status, verify and salvage;
// a failure says which step failed and why, in libgit2's or the decoder's words.
#pragma once

#include <git2.h>

#include <cstdint>
#include <string>

#include "dto/ProductionProperties.h"
#include "krocore/utility/Failure.h"
#include "krostorage/Git.h"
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

// The words of a failure, naming the commit as `what` ("HEAD", "production"):
// the one wording of each problem for every command.
std::string SessionProblemText(const SessionFailure& failure, const std::string& what);

// A project's session as the recovery tool reads it: "production" first (a
// save landing after this read moves it away from the value kept here, so a
// commit made from what was read can no longer replace it), then HEAD's
// commit, its properties and time. HEAD must lead to production's commit: a
// recovery commit on top of anything else would drop production's newer
// saves.
struct Session {
    Oxalin::dto::ProductionProperties properties;
    int64_t time = 0;  // the commit's time, seconds since 1970 UTC
    git_oid commit{};  // HEAD's commit
    krostorage::git::BranchValue production;
};
// A failure of kind kStore (a read failed), kDecode (the properties do not
// decode) or kRefused (HEAD is off production).
krocore::Result<Session> ReadSession(const krostorage::git::RepoPtr& repo);

}  // namespace projectfolder
