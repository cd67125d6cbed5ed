// The scratch entries of the tool's own whole-file writes in a project
// folder: never part of a folder's state, and removed by the next run once no
// run holds the hub.
#pragma once

#include <filesystem>
#include <vector>

namespace projectfolder {

// "recovery_info.txt.partial-<pid>", "version.partial-<pid>",
// "pre_recovery_version.partial-<pid>" in the folder. Sorted.
std::vector<std::filesystem::path> OwnScratchEntries(const std::filesystem::path& projectDir);

}  // namespace projectfolder
