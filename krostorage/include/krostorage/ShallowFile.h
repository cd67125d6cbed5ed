// The "shallow" file of a repository, as git keeps it: one commit id per
// line, each a commit whose parents the repository does not hold, so that
// its history ends there. A salvaged store writes it for the commits whose
// parents were lost.
#pragma once

#include <git2.h>

#include <filesystem>
#include <string>
#include <vector>

namespace krostorage {
namespace git {

extern const char* const kShallowFileName;  // "shallow"

// The ids listed in `gitFolder`/shallow; none when there is no such file.
// False, with the reason in `error` and `ids` untouched, when it cannot be
// read or a line is not a commit id.
bool ReadShallowFile(const std::filesystem::path& gitFolder, std::vector<git_oid>& ids, std::string& error);

// Writes `ids` whole as `gitFolder`/shallow (through a synced scratch file),
// sorted, one per line; with no ids an existing file is removed. Throws
// krocore::config::kro_exception on failure.
void WriteShallowFile(const std::filesystem::path& gitFolder, std::vector<git_oid> ids);

}  // namespace git
}  // namespace krostorage
