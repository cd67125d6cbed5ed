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

// The properties and the commit time (seconds since 1970 UTC) of a commit.
struct CommitSession {
    Oxalin::dto::ProductionProperties properties;
    int64_t time = 0;
};

// Reads commit `id`'s session, naming it as `what` ("HEAD", "production") in
// the failure's words, the one wording of each problem for every command. A
// failure of kind kStore (the commit, its tree or its blob cannot be read, or
// it has no properties) or kDecode (the properties are not JSON, or do not
// decode).
krocore::Result<CommitSession> ReadCommitSession(const krostorage::git::RepoPtr& repo, const git_oid& id,
                                                 const std::string& what);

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
