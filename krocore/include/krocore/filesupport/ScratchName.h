// The one scheme of every scratch entry the programs make: "<target><mark>-<pid>"
// beside the entry it stands in for, the mark telling what made it
// (".partial": a whole-file write; ".move": a branch's next value; ".salvage":
// a new object database). The process id tells a live run's entry from a
// killed one's, which the next run removes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace krocore {
namespace filesupport {

extern const char kPartialMark[];  // ".partial"
extern const char kMoveMark[];     // ".move"
extern const char kSalvageMark[];  // ".salvage"

// This process's scratch name for `target`.
std::filesystem::path ScratchPath(const std::filesystem::path& target, const char* mark);
// The process id of `name` when it is "<target><mark>-<pid>".
std::optional<unsigned long> ScratchProcessOf(const std::string& name, const std::string& target, const char* mark);
// True for "<target><mark>-<pid>" of any process.
bool IsScratchOf(const std::string& name, const std::string& target, const char* mark);
// The scratch entries with `mark` in `folder` (of any target) whose process
// is gone: what killed runs left. Sorted.
std::vector<std::filesystem::path> DeadRunsScratch(const std::filesystem::path& folder, const char* mark);

}  // namespace filesupport
}  // namespace krocore
