// The name in a commit's "properties", decoded as the recovery tool decodes
// it, so that salvage can tell whether the tool will read the project.
#pragma once

#include <git2.h>

#include <string>

#include "krostorage/GitWrap.h"

namespace salvage {

// True with the project name; false with the reason.
bool ReadPropertiesName(const krostorage::git::RepoPtr& repo, const git_oid& commitId, std::string& name,
                        std::string& problem);

}  // namespace salvage
