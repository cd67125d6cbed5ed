// What `salvage` leaves in a store folder, for `verify`, `export-git` and
// `status`: the commits whose parents were lost (git/shallow, as git keeps
// it), the damaged files kept aside beside the store, and the advice that
// names salvage for a store SQLite cannot read.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "krostorage/GitWrap.h"

namespace hub {

struct SalvageMarks {
    std::set<std::string> shallow;       // hex ids: their history ends there
    std::vector<std::string> keptAside;  // names in git/ of damaged files kept aside, databases first
    std::string problem;                 // set when git/shallow cannot be read
};

SalvageMarks ReadSalvageMarks(const std::filesystem::path& gitFolder);

// Lines saying that the store was salvaged, where the damaged file is and how
// many older commits are gone (parents of the shallow commits that the store
// does not hold); none for a store never salvaged.
std::vector<std::string> SalvageInformation(const SalvageMarks& marks, const krostorage::git::RepoPtr& repo);

// Writes the shallow file of `gitFolder` into the git folder `outDir` too,
// so that git knows where the history of an exported store ends.
void ExportShallowFile(const std::filesystem::path& gitFolder, const std::filesystem::path& outDir);

// `problem` with salvage named as the way on when it says SQLite found the
// store's file damaged.
std::string WithSalvageAdvice(const std::string& problem);

}  // namespace hub
