#include "projectfolder/Interrupted.h"

#include <algorithm>
#include <string>

#include "krocore/filesupport/AtomicFile.h"
#include "projectfolder/Layout.h"

namespace fs = std::filesystem;

namespace projectfolder {

std::vector<fs::path> OwnScratchEntries(const fs::path& projectDir) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(projectDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().u8string();
        for (const char* name : {kRecoveryInfo, kVersion, kVersionBackup.aside})
            if (krocore::filesupport::IsScratchNameOf(entry, name)) found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace projectfolder
