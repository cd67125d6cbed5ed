// The entries of a project folder in the hub, and what each of them means.
// Every on-disk name of the format is written here once; the recovery tool and
// the support commands ask the same questions of a folder through this unit.
// Entry kinds are seen without following links.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace projectfolder {

extern const char kHubFolderName[];  // "Tandrels Local Hub", inside the Documents folder
extern const char kGit[];            // "git": the repository, objects in SQLite
extern const char kSync[];           // "sync.sqlite3": the live sync database
extern const char kDeleted[];        // "deleted": the sync state's deletions
extern const char kVersion[];        // "version": the data-model version file
extern const char kRecoveryInfo[];   // "recovery_info.txt": what a recovery did
extern const char kUndonePrefix[];   // "undone_": undo keeps a recovery's files under this prefix

// An entry a recovery keeps under a second name: renamed for the sync state,
// copied for the version file. The second name never replaces anything.
struct SetAsidePair {
    const char* live;
    const char* aside;
};
extern const SetAsidePair kSyncAside;      // "sync.sqlite3" -> "pre_recovery_sync.sqlite3"
extern const SetAsidePair kDeletedAside;   // "deleted" -> "pre_recovery_deleted"
extern const SetAsidePair kVersionBackup;  // "version" -> "pre_recovery_version"

extern const char kBetaExtension[];     // ".kv": folders of the beta data model
extern const char kCurrentExtension[];  // ".kv2"

// The branch a recovery moves, and the entry of its tree that holds the
// session properties.
extern const char kProductionBranch[];  // "production"
extern const char kPropertiesEntry[];   // "properties"

// The sync database is live: "sync.sqlite3" is a regular file, or a link to one.
bool HasLiveSync(const std::filesystem::path& projectDir);
// The sync state was set aside: any entry at all is named "pre_recovery_sync.sqlite3".
bool IsSetAside(const std::filesystem::path& projectDir);

bool HasExtension(const std::string& folderName, const char* extension);
bool IsBetaFolderName(const std::string& folderName);  // "X.kv"
// The folder name with `extension` (kBetaExtension or kCurrentExtension) in
// place of its own; empty when it has neither.
std::string WithExtension(const std::string& folderName, const char* extension);

// A set-aside pair whose two names are one file: a rename by link and unlink
// (the fallback where the file system has no rename that never replaces),
// cut short between the two. Either command that renames these (a recovery
// sets aside, undo gives back) has moved nothing else yet that depends on
// the rename, so the live name is kept: the aside name goes. Sorted.
std::vector<std::filesystem::path> HalfRenamedAsideNames(const std::filesystem::path& projectDir);

// Scratch entries of interrupted whole-file writes ("<name>.partial" and
// "<name>.partial-<pid>"): never part of a folder's state. Sorted.
std::vector<std::string> Leftovers(const std::filesystem::path& projectDir);

}  // namespace projectfolder
