#include "projectfolder/Layout.h"

#include <algorithm>
#include <cstring>

#include "krocore/filesupport/AtomicFile.h"
#include "krocore/filesupport/File.h"
#include "krocore/filesupport/NativeEntry.h"

namespace fs = std::filesystem;

namespace projectfolder {

const char kHubFolderName[] = "Tandrels Local Hub";
const char kGit[] = "git";
const char kSync[] = "sync.sqlite3";
const char kDeleted[] = "deleted";
const char kVersion[] = "version";
const char kRecoveryInfo[] = "recovery_info.txt";
const char kUndonePrefix[] = "undone_";

const SetAsidePair kSyncAside = {kSync, "pre_recovery_sync.sqlite3"};
const SetAsidePair kDeletedAside = {kDeleted, "pre_recovery_deleted"};
const SetAsidePair kVersionBackup = {kVersion, "pre_recovery_version"};

const char kBetaExtension[] = ".kv";
const char kCurrentExtension[] = ".kv2";

const char kProductionBranch[] = "production";
const char kPropertiesEntry[] = "properties";

bool HasLiveSync(const fs::path& projectDir) { return krocore::filesupport::File(projectDir / kSync).Exists(); }

bool IsSetAside(const fs::path& projectDir) {
    // Even a link or a folder by this name: whatever is there, an earlier
    // recovery may have put it there, and no byte of it may be replaced.
    return krocore::filesupport::KindOfEntry(projectDir / kSyncAside.aside) != krocore::filesupport::EntryKind::kNone;
}


bool HasExtension(const std::string& folderName, const char* extension) {
    const size_t size = std::strlen(extension);
    return folderName.size() > size && folderName.compare(folderName.size() - size, size, extension) == 0;
}

bool IsBetaFolderName(const std::string& folderName) { return HasExtension(folderName, kBetaExtension); }

std::string WithExtension(const std::string& folderName, const char* extension) {
    for (const char* from : {kCurrentExtension, kBetaExtension})
        if (HasExtension(folderName, from))
            return folderName.substr(0, folderName.size() - std::strlen(from)) + extension;
    return std::string();
}

std::vector<fs::path> HalfRenamedAsideNames(const fs::path& projectDir) {
    std::vector<fs::path> found;
    for (const SetAsidePair* pair : {&kDeletedAside, &kSyncAside})
        // The set-aside name first: it is missing in most folders, which ends the look.
        if (krocore::filesupport::IsSameEntry(projectDir / pair->aside, projectDir / pair->live))
            found.push_back(projectDir / pair->aside);
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> Leftovers(const fs::path& projectDir) {
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it(projectDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (krocore::filesupport::IsScratchName(name)) found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace projectfolder
