#include "projectfolder/RecoveryMarks.h"

#include <cstring>
#include <string>

#include "krocore/config/Config.h"
#include "krocore/filesupport/NativeEntry.h"
#include "krocore/filesupport/NativeFile.h"
#include "krostorage/GitReport.h"
#include "projectfolder/Layout.h"

namespace fs = std::filesystem;

namespace projectfolder {

const char kRecoveryCommentLead[] = "(Recovered: ";
const char kRecoveryCommitTitle[] = "Tandrels Recovery";
const char kInfoProjectLead[] = "Project: ";
const char kInfoNewNameLead[] = "New project name: ";
const char kInfoFolderLead[] = "Folder before recovery: ";

namespace {

using krostorage::git::LastErrorText;
using krostorage::git::Wrap;

// Larger than any info file a recovery writes (two names, one comment).
constexpr uint64_t kInfoFileLimit = 1 << 20;

std::string WithoutTrailingLineEnds(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// The commit's tree differs from its parent's in the entry "properties" only.
bool ChangesOnlyProperties(git_commit* commit, git_commit* parent) {
    Wrap<git_tree> tree, parentTree;
    if (git_commit_tree(&tree.ptr, commit) != 0 || git_commit_tree(&parentTree.ptr, parent) != 0) return false;
    const size_t count = git_tree_entrycount(tree.ptr);
    if (count != git_tree_entrycount(parentTree.ptr) || !git_tree_entry_byname(tree.ptr, kPropertiesEntry) ||
        !git_tree_entry_byname(parentTree.ptr, kPropertiesEntry))
        return false;
    for (size_t i = 0; i < count; ++i) {
        const git_tree_entry* entry = git_tree_entry_byindex(tree.ptr, i);
        const char* name = git_tree_entry_name(entry);
        if (std::strcmp(name, kPropertiesEntry) == 0) continue;
        const git_tree_entry* before = git_tree_entry_byname(parentTree.ptr, name);
        if (!before || git_tree_entry_filemode(before) != git_tree_entry_filemode(entry) ||
            !git_oid_equal(git_tree_entry_id(before), git_tree_entry_id(entry)))
            return false;
    }
    return true;
}

}  // namespace

std::string RecoveryMessage(const std::string& comment) { return std::string(kRecoveryCommitTitle) + " " + comment; }

bool IsRecoveryMessage(const char* message, const std::string& comment) {
    if (!message) return false;
    if (comment.empty()) {
        const std::string lead = RecoveryMessage(kRecoveryCommentLead);
        return std::strncmp(message, lead.c_str(), lead.size()) == 0;
    }
    return WithoutTrailingLineEnds(message) == RecoveryMessage(comment);
}

namespace {

// The whole of "recovery_info.txt"; empty when it cannot be read.
std::string RecoveryInfoText(const fs::path& projectDir) {
    std::string text;
    try {
        // Opened as the tool opens entries: a link, FIFO or folder is refused at once.
        krocore::filesupport::NativeFile file =
            krocore::filesupport::NativeFile::OpenForReading(projectDir / kRecoveryInfo);
        const uint64_t length = file.Length();
        if (length > kInfoFileLimit) return std::string();
        text.resize(static_cast<size_t>(length));
        text.resize(static_cast<size_t>(file.Read(text.data(), length)));
    } catch (const krocore::config::kro_exception&) {
        return std::string();  // missing or unreadable: nothing to match
    }
    return text;
}

}  // namespace

std::string RecoveredProjectName(const fs::path& projectDir) {
    const std::string text = RecoveryInfoText(projectDir);
    // Names may hold line ends, so the name ends where the second line's lead is.
    const size_t lead = sizeof kInfoProjectLead - 1;
    const size_t end = text.find(std::string("\n") + kInfoNewNameLead);
    if (text.rfind(kInfoProjectLead, 0) != 0 || end == std::string::npos) return std::string();
    return text.substr(lead, end - lead);
}

std::optional<std::string> RecordedFolderName(const fs::path& projectDir) {
    const std::string text = RecoveryInfoText(projectDir);
    const std::string comment = RecoveryComment(projectDir);
    const std::string lead = std::string("\n") + kInfoFolderLead;
    const size_t end = text.rfind("\n" + comment + "\n");
    if (comment.empty() || end == std::string::npos) return std::nullopt;
    const size_t at = text.rfind(lead, end);
    if (at == std::string::npos) return std::nullopt;
    return text.substr(at + lead.size(), end - at - lead.size());
}

std::string RecoveryComment(const fs::path& projectDir) {
    const std::string text = RecoveryInfoText(projectDir);
    // "...\n<comment>\nTandrels Recovery: <version>": names may hold line
    // ends, so the comment is found from the end.
    const size_t last = text.rfind('\n');
    if (last == std::string::npos || last == 0) return std::string();
    const size_t before = text.rfind('\n', last - 1);
    const size_t start = before == std::string::npos ? 0 : before + 1;
    const std::string comment = text.substr(start, last - start);
    return comment.rfind(kRecoveryCommentLead, 0) == 0 ? comment : std::string();
}

krocore::Result<std::optional<RecoveryCommit>> FindRecoveryCommit(const krostorage::git::RepoPtr& repo,
                                                                  const std::string& comment) {
    using krocore::Fail;
    using krocore::FailureKind;
    const std::string ref = std::string("refs/heads/") + kProductionBranch;
    git_oid at;
    int rc = git_reference_name_to_id(&at, repo->ptr, ref.c_str());
    if (rc == GIT_ENOTFOUND) return std::nullopt;
    if (rc != 0) return Fail(FailureKind::kStore, std::string(kProductionBranch) + " does not resolve: " + LastErrorText());
    for (uint64_t depth = 0;; ++depth) {
        Wrap<git_commit> commit;
        if (git_commit_lookup(&commit.ptr, repo->ptr, &at) != 0)
            return Fail(FailureKind::kStore,
                        "a commit on " + std::string(kProductionBranch) + " cannot be read: " + LastErrorText());
        const bool isRecovery = IsRecoveryMessage(git_commit_message(commit.ptr), comment);
        if (isRecovery && git_commit_parentcount(commit.ptr) == 1) {
            Wrap<git_commit> parent;
            if (git_commit_parent(&parent.ptr, commit.ptr, 0) != 0)
                return Fail(FailureKind::kStore, "the parent of a recovery commit cannot be read: " + LastErrorText());
            RecoveryCommit result;
            result.id = *git_commit_id(commit.ptr);
            result.parent = *git_commit_id(parent.ptr);
            result.depth = depth;
            result.onlyProperties = ChangesOnlyProperties(commit.ptr, parent.ptr);
            return result;
        }
        if (git_commit_parentcount(commit.ptr) == 0) return std::nullopt;
        at = *git_commit_parent_id(commit.ptr, 0);
    }
}

bool LooksUpgradedFromBeta(const fs::path& projectDir) {
    const fs::path backup = projectDir / kVersionBackup.aside;
    if (krocore::filesupport::KindOfEntry(backup) != krocore::filesupport::EntryKind::kRegular) return false;
    std::error_code ec;
    return fs::file_size(backup, ec) == 0 && !ec;
}

}  // namespace projectfolder
