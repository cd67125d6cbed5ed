#include "krocore/filesupport/ScratchName.h"

#include <algorithm>

#include "krocore/filesupport/NativeEntry.h"

namespace krocore {
namespace filesupport {

const char kPartialMark[] = ".partial";
const char kMoveMark[] = ".move";
const char kSalvageMark[] = ".salvage";

namespace {

// "<pid>": one digit or more, and a number a process id can be.
std::optional<unsigned long> ProcessIdText(const std::string& text) {
    if (text.empty() || text.size() > 10 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoul(text);
}

}  // namespace

std::filesystem::path ScratchPath(const std::filesystem::path& target, const char* mark) {
    std::filesystem::path scratch = target;
    scratch += std::string(mark) + "-" + std::to_string(CurrentProcessId());
    return scratch;
}

std::optional<unsigned long> ScratchProcessOf(const std::string& name, const std::string& target, const char* mark) {
    const std::string lead = target + mark + "-";
    if (name.size() <= lead.size() || name.compare(0, lead.size(), lead) != 0) return std::nullopt;
    return ProcessIdText(name.substr(lead.size()));
}

bool IsScratchOf(const std::string& name, const std::string& target, const char* mark) {
    return ScratchProcessOf(name, target, mark).has_value();
}

std::vector<std::filesystem::path> DeadRunsScratch(const std::filesystem::path& folder, const char* mark) {
    const std::string lead = std::string(mark) + "-";
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().u8string();
        const size_t at = name.rfind(lead);
        if (at == std::string::npos || at == 0) continue;
        const std::optional<unsigned long> pid = ProcessIdText(name.substr(at + lead.size()));
        if (pid && !ProcessMayBeRunning(*pid)) found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace filesupport
}  // namespace krocore
