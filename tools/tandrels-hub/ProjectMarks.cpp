/*
 * Reads the marks that a recovery leaves in a project folder and in its git store, and changes
 * neither. RecoveryComment takes the comment from the info file, and FindRecoveryCommit uses it to
 * pick the matching commit from production's history; without a comment it settles for the common
 * start of such messages. The other functions judge names and entries in the folder: what kind an
 * entry is, which extension a folder has, and which unfinished files were left behind. Apart from
 * the history walk, failures mostly show as an empty or false result, so callers can't tell them
 * from a mark that is not there.
 */
#include "ProjectMarks.h"

#include "HubGit.h"
#include "krocore/filesupport/NativeEntry.h"


#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace hub {

const char kSync[] = "sync.sqlite3";
const char kPreRecoverySync[] = "pre_recovery_sync.sqlite3";
const char kDeleted[] = "deleted";
const char kPreRecoveryDeleted[] = "pre_recovery_deleted";
const char kVersion[] = "version";
const char kPreRecoveryVersion[] = "pre_recovery_version";
const char kRecoveryInfo[] = "recovery_info.txt";
// Ends with the same "(Recovered: " that RecoveryComment demands at the start of a comment, and
// starts with the text IsRecoveryMessage puts before one. The three have to change together.
const char kRecoveryMessagePrefix[] = "Tandrels Recovery (Recovered: ";

namespace {

using krostorage::git::Wrap;

std::string WithoutTrailingLineEnds(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// The commit's tree differs from its parent's in the entry "properties" only.
bool ChangesOnlyProperties(git_commit* commit, git_commit* parent) {
    Wrap<git_tree> tree, parentTree;
    if (git_commit_tree(&tree.ptr, commit) != 0 || git_commit_tree(&parentTree.ptr, parent) != 0) return false;
    // Equal counts make one pass enough: names in a tree are unique, so if each entry here has its
    // match in the parent, the parent can hold no extra one. With "properties" and "a" against
    // "properties", "a" and "b", the counts 2 and 3 already differ.
    const size_t count = git_tree_entrycount(tree.ptr);
    if (count != git_tree_entrycount(parentTree.ptr) || !git_tree_entry_byname(tree.ptr, "properties") ||
        !git_tree_entry_byname(parentTree.ptr, "properties"))
        return false;
    for (size_t i = 0; i < count; ++i) {
        const git_tree_entry* entry = git_tree_entry_byindex(tree.ptr, i);
        const char* name = git_tree_entry_name(entry);
        if (std::strcmp(name, "properties") == 0) continue;
        const git_tree_entry* before = git_tree_entry_byname(parentTree.ptr, name);
        // The mode is compared along with the id, since a file made executable keeps its blob id.
        if (!before || git_tree_entry_filemode(before) != git_tree_entry_filemode(entry) ||
            !git_oid_equal(git_tree_entry_id(before), git_tree_entry_id(entry)))
            return false;
    }
    return true;
}

// With a comment the whole message must match, so a recovery made at another time is not mistaken
// for this one. Line ends are cut from the message because git tools commonly add one, while the
// comment, being a single line, has none.
bool IsRecoveryMessage(const char* message, const std::string& comment) {
    if (!message) return false;
    if (comment.empty()) return std::strncmp(message, kRecoveryMessagePrefix, std::strlen(kRecoveryMessagePrefix)) == 0;
    return WithoutTrailingLineEnds(message) == "Tandrels Recovery " + comment;
}

}  // namespace

EntryKind KindOf(const fs::path& entry) {
    // The core layer's entry kind never follows a link, on every platform.
    using Native = krocore::filesupport::EntryKind;
    switch (krocore::filesupport::KindOfEntry(entry)) {
        case Native::kNone: return EntryKind::kAbsent;
        case Native::kRegular: return EntryKind::kFile;
        case Native::kFolder: return EntryKind::kFolder;
        case Native::kLink: return EntryKind::kLink;
        // Leaves the switch for the return below, which also covers a value the switch does not
        // name.
        case Native::kOther: break;
    }
    return EntryKind::kOther;
}

const char* KindName(EntryKind kind) {
    switch (kind) {
        case EntryKind::kAbsent: return "absent";
        case EntryKind::kFile: return "a file";
        case EntryKind::kFolder: return "a folder";
        case EntryKind::kLink: return "a symbolic link";
        case EntryKind::kOther: return "neither a file nor a folder";
    }
    return "?";
}

std::string RecoveryComment(const fs::path& projectDir) {
    const fs::path info = projectDir / kRecoveryInfo;
    if (KindOf(info) != EntryKind::kFile) return std::string();
    std::ifstream in(info, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::string();
    // "...\n<comment>\nTandrels Recovery: <version>": names may hold line
    // ends, so the comment is found from the end.
    const size_t last = text.rfind('\n');
    // A line end at position 0 leaves no line before it, and last - 1 would wrap round to a search
    // of the whole text.
    if (last == std::string::npos || last == 0) return std::string();
    const size_t before = text.rfind('\n', last - 1);
    // For "A\n(Recovered: x)\nTandrels Recovery: 1" last is 16 and before is 1, so 14 characters
    // are taken from position 2: "(Recovered: x)".
    const std::string comment = text.substr(before == std::string::npos ? 0 : before + 1,
                                            last - (before == std::string::npos ? 0 : before + 1));
    return comment.rfind("(Recovered: ", 0) == 0 ? comment : std::string();
}

// Returns 1 with found filled in, 0 when there is no production or no such commit on it, and -1
// with error set. found is written only on success. The newest match wins, as the walk starts at
// the head.
int FindRecoveryCommit(const krostorage::git::RepoPtr& repo, const std::string& comment, RecoveryCommit& found,
                       std::string& error) {
    git_oid at;
    int rc = git_reference_name_to_id(&at, repo->ptr, "refs/heads/production");
    if (rc == GIT_ENOTFOUND) return 0;
    if (rc != 0) {
        error = "production does not resolve: " + LastGitMessage();
        return -1;
    }
    for (uint64_t depth = 0;; ++depth) {
        Wrap<git_commit> commit;
        if (git_commit_lookup(&commit.ptr, repo->ptr, &at) != 0) {
            error = "a commit on production cannot be read: " + LastGitMessage();
            return -1;
        }
        const bool isRecovery = IsRecoveryMessage(git_commit_message(commit.ptr), comment);
        // A matching message on a root or a merge commit does not count, and the walk goes on
        // below it: only a single parent says plainly what production was before.
        if (isRecovery && git_commit_parentcount(commit.ptr) == 1) {
            Wrap<git_commit> parent;
            if (git_commit_parent(&parent.ptr, commit.ptr, 0) != 0) {
                error = "the parent of a recovery commit cannot be read: " + LastGitMessage();
                return -1;
            }
            RecoveryCommit result;
            result.id = *git_commit_id(commit.ptr);
            result.parent = *git_commit_id(parent.ptr);
            // 0 means the recovery commit is still the head; 1 means one commit was made on top of
            // it.
            result.depth = depth;
            result.onlyProperties = ChangesOnlyProperties(commit.ptr, parent.ptr);
            found = result;
            return 1;
        }
        if (git_commit_parentcount(commit.ptr) == 0) return 0;
        // Follows first parents only, so commits that came in through a merge's other side are not
        // looked at.
        at = *git_commit_parent_id(commit.ptr, 0);
    }
}

// An empty backup is a hint, not proof: a current folder that had no version file leaves one too.
// A link does not count, even to an empty file.
bool LooksUpgradedFromBeta(const fs::path& projectDir) {
    const fs::path backup = projectDir / kPreRecoveryVersion;
    std::error_code ec;
    return KindOf(backup) == EntryKind::kFile && fs::file_size(backup, ec) == 0 && !ec;
}

// The name must be longer than the extension, so a folder called just ".kv2" has none.
bool HasExtension(const std::string& folderName, const char* extension) {
    const size_t size = std::strlen(extension);
    return folderName.size() > size && folderName.compare(folderName.size() - size, size, extension) == 0;
}

// "a.kv" with ".kv2" gives "a.kv2"; a name with neither extension gives an empty string.
std::string WithExtension(const std::string& folderName, const char* extension) {
    for (const char* from : {".kv2", ".kv"})
        if (HasExtension(folderName, from))
            return folderName.substr(0, folderName.size() - std::strlen(from)) + extension;
    return std::string();
}

// Git locks a reference by creating this file beside it, so its presence means an update is under
// way or was cut short.
fs::path ProductionLock(const fs::path& gitFolder) { return gitFolder / "refs" / "heads" / "production.lock"; }

std::vector<std::string> Leftovers(const fs::path& projectDir) {
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it(projectDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const size_t mark = name.rfind(".partial");
        if (mark == std::string::npos || mark == 0) continue;
        const std::string rest = name.substr(mark + std::strlen(".partial"));
        // Takes "x.partial" and "x.partial-123", but not "x.partial-", "x.partial2" or a bare
        // ".partial".
        const bool pid = rest.size() > 1 && rest[0] == '-' &&
                         std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (rest.empty() || pid) found.push_back(name);
    }
    // Directory order is unspecified; sorting gives the same list on each run.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace hub
