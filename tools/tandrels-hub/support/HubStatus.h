// `status`: every sub-folder of a hub, in the order the recovery tool walks
// them, with its state, project name, last-modified time and, for a folder
// the tool would skip or fail on, the reason. Reads only: no file is written
// or made, no write lock taken (the hub's lock is taken for a moment only, to
// tell whether a recovery is running).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace hub {

struct FolderStatus {
    std::string folder;  // the sub-folder's name
    std::string state;   // "not a project", "to be recovered", ..., "interrupted", "recovery running", "stuck"
    std::optional<std::string> name;
    std::optional<int64_t> modified;  // seconds since 1970 UTC
    std::vector<std::string> reasons;
    std::vector<std::string> leftovers;
};

// `recoveryRunning`: a run of the recovery tool holds the hub now, so a folder
// it set aside may be one it is working on.
FolderStatus FolderStatusOf(const std::filesystem::path& projectDir, bool recoveryRunning = false);

// The hub folder the recovery tool uses.
std::filesystem::path DefaultHubFolder();

// One line per sub-folder of `hubDir` on `out`: plain text, or one JSON object
// per line with the keys folder, state, name, modified, reason and leftovers.
// False (with nothing printed) when `hubDir` is not a folder. A stop asked
// for (krocore/process/StopRequest.h) ends it between two folders.
bool PrintHubStatus(const std::filesystem::path& hubDir, bool json, std::ostream& out);

}  // namespace hub
