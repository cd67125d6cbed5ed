// What a project folder and its store tell about a recovery, shared by
// `status` and `undo`: entry kinds seen without following links, the recovery
// commit on "production", whether a ".kv2" folder was a beta folder, and the
// scratch files an interrupted write leaves.
#pragma once

#include <git2.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "krostorage/GitWrap.h"

namespace hub {

// Names of the entries a recovery reads, writes or renames.
extern const char kSync[];               // "sync.sqlite3"
extern const char kPreRecoverySync[];    // "pre_recovery_sync.sqlite3"
extern const char kDeleted[];            // "deleted"
extern const char kPreRecoveryDeleted[]; // "pre_recovery_deleted"
extern const char kVersion[];            // "version"
extern const char kPreRecoveryVersion[]; // "pre_recovery_version"
extern const char kRecoveryInfo[];       // "recovery_info.txt"
extern const char kRecoveryMessagePrefix[];  // "Tandrels Recovery (Recovered: "

enum class EntryKind { kAbsent, kFile, kFolder, kLink, kOther };

// The kind of the entry itself (lstat): a link is a link, whatever it leads to.
EntryKind KindOf(const std::filesystem::path& entry);
const char* KindName(EntryKind kind);  // "a file", "a folder", ...

// The recovery comment of "recovery_info.txt": its line before the last one.
// Empty when the file is missing, unreadable or of another form.
std::string RecoveryComment(const std::filesystem::path& projectDir);

// A recovery commit: message "Tandrels Recovery (Recovered: ...", one parent.
struct RecoveryCommit {
    git_oid id{};
    git_oid parent{};
    uint64_t depth = 0;         // commits above it on "production"; 0: it is the tip
    bool onlyProperties = false;  // its tree differs from its parent's only in "properties"
};

// Walks the first-parent chain of refs/heads/production from its tip for the
// recovery commit: the one whose message is "Tandrels Recovery " + `comment`
// when `comment` is known, else the newest with the recovery prefix.
// 1 found, 0 none, -1 the store could not be read (`error` tells why).
int FindRecoveryCommit(const krostorage::git::RepoPtr& repo, const std::string& comment, RecoveryCommit& found,
                       std::string& error);

// A recovered ".kv2" folder was a beta folder when the backup of its version
// file is empty: beta folders have no version file, and a beta upgrade always
// writes the backup, while a current folder's backup copies the version file
// it had.
bool LooksUpgradedFromBeta(const std::filesystem::path& projectDir);

// The folder name with ".kv2" in place of ".kv", or the other way; empty when
// the name has neither extension.
std::string WithExtension(const std::string& folderName, const char* extension);
bool HasExtension(const std::string& folderName, const char* extension);

// The lock file of "production" in a store folder, which a writer makes, fills
// with the branch's new value and renames onto the branch.
std::filesystem::path ProductionLock(const std::filesystem::path& gitFolder);

// Scratch entries of interrupted whole-file writes ("<name>.partial" and
// "<name>.partial-<pid>"): leftovers, never part of a state. Sorted.
std::vector<std::string> Leftovers(const std::filesystem::path& projectDir);

}  // namespace hub
