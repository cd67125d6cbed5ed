// How a recovery marks a project, and how those marks are found again: the
// recovery comment, the recovery commit's message, the recovery commit on
// "production", and the sign that a ".kv2" folder was a beta folder.
#pragma once

#include <git2.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "krocore/utility/Failure.h"
#include "krostorage/GitWrap.h"

namespace projectfolder {

extern const char kRecoveryCommentLead[];  // "(Recovered: ": the recovery comment starts so
extern const char kRecoveryCommitTitle[];  // "Tandrels Recovery": the commit message's first word(s)
// The leads of the first two lines of "recovery_info.txt".
extern const char kInfoProjectLead[];  // "Project: "
extern const char kInfoNewNameLead[];  // "New project name: "
extern const char kInfoFolderLead[];   // "Folder before recovery: ", the line before the comment

// The recovery commit's message for a recovery comment: title, space, comment.
std::string RecoveryMessage(const std::string& comment);
// `message` is a recovery commit's: exactly RecoveryMessage(comment) (line ends
// after it aside) when `comment` is known, else any recovery comment.
bool IsRecoveryMessage(const char* message, const std::string& comment);

// The recovery comment of "recovery_info.txt": its line before the last one.
// Empty when the file is missing, not a regular file, unreadable or of another
// form. Never follows a link nor waits on a FIFO.
std::string RecoveryComment(const std::filesystem::path& projectDir);

// The project's name before its recovery, from the first line of
// "recovery_info.txt" ("Project: <name>"); empty when the file does not tell.
std::string RecoveredProjectName(const std::filesystem::path& projectDir);

// A recovery commit: a recovery message, one parent.
struct RecoveryCommit {
    git_oid id{};
    git_oid parent{};
    uint64_t depth = 0;           // commits above it on "production"; 0: it is the tip
    bool onlyProperties = false;  // its tree differs from its parent's only in "properties"
};

// Walks the first-parent chain of "production" from its tip for the recovery
// commit: the one whose message is RecoveryMessage(comment) when `comment` is
// known, else the newest recovery commit. Nothing when there is none; a
// failure of kind kStore when the store cannot be read.
krocore::Result<std::optional<RecoveryCommit>> FindRecoveryCommit(const krostorage::git::RepoPtr& repo,
                                                                  const std::string& comment);

// The folder's name before its recovery, as "recovery_info.txt" records it
// (recoveries by earlier versions of the tool recorded none: nullopt).
std::optional<std::string> RecordedFolderName(const std::filesystem::path& projectDir);

// For a folder recovered before that record existed, a guess:
// a recovered ".kv2" folder was a beta folder when the backup of its version
// file is an empty regular file: beta folders have no version file, and a
// beta upgrade always writes the backup, while a current folder's backup
// copies the version file it had.
bool LooksUpgradedFromBeta(const std::filesystem::path& projectDir);

}  // namespace projectfolder
