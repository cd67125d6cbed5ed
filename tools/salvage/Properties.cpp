#include "Properties.h"

#include "projectfolder/StoredSession.h"

namespace salvage {

bool ReadPropertiesName(const krostorage::git::RepoPtr& repo, const git_oid& commitId, std::string& name,
                        std::string& problem) {
    Oxalin::dto::ProductionProperties properties;
    int64_t time = 0;
    projectfolder::SessionFailure failure;
    if (projectfolder::ReadCommitSession(repo, commitId, properties, time, failure)) {
        name = properties.name.ToUTF8String();
        return true;
    }
    switch (failure.problem) {
        case projectfolder::SessionProblem::kCommit:
        case projectfolder::SessionProblem::kTree: problem = "its commit cannot be read: " + failure.cause; break;
        case projectfolder::SessionProblem::kNoProperties:
        case projectfolder::SessionProblem::kBlob: problem = "it has no properties"; break;
        case projectfolder::SessionProblem::kNotJSON: problem = "its properties are not JSON"; break;
        case projectfolder::SessionProblem::kNotDecoded: problem = "its properties do not decode: " + failure.cause; break;
    }
    return false;
}

}  // namespace salvage
