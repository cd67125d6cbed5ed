/*
 * Reads a commit through projectfolder's own session reader, so a name comes back just when that
 * reader accepts the commit.
 */
#include "Properties.h"

#include "projectfolder/StoredSession.h"

namespace salvage {

// `problem` is set on failure only, and `name` on success only.
bool ReadPropertiesName(const krostorage::git::RepoPtr& repo, const git_oid& commitId, std::string& name,
                        std::string& problem) {
    const krocore::Result<projectfolder::CommitSession> read = projectfolder::ReadCommitSession(repo, commitId, "production");
    if (!read) {
        problem = read.error().Text();
        return false;
    }
    const krocore::UTF8String whole = read->properties.name.ToUTF8String();  // a zero byte included
    name.assign(whole.data(), whole.size());
    return true;
}

}  // namespace salvage
