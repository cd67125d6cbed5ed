// The two-step branch move: the new value written and synced first, beside the
// repository's files; then renamed into place as the branch's lock, checked,
// and renamed onto the branch. A move an earlier process left half-done is
// taken over from its value file or its lock.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "krocore/config/Config.h"
#include "krocore/filesupport/NativeEntry.h"
#include "krocore/filesupport/NativeFile.h"
#include "krocore/filesupport/ScratchName.h"
#include "krostorage/Git.h"
#include "krostorage/GitReport.h"

namespace krostorage {
namespace git {

namespace {


using krocore::filesupport::EntryKind;
using krocore::filesupport::KindOfEntry;

// The structured report of a failed move; the cause itself travels with the
// move (PendingBranchMove::Failure), never through libgit2's last error.
void ReportMoveFailure(int code, const std::string& text) {
    KRO_REPORT_STRUCTURED(__PRETTY_FUNCTION__, 4, "krostorage", "Git operation error",
                          {{"result", code}, {"arg1", 0}, {"error", static_cast<int>(GIT_ERROR_REFERENCE)},
                           {"message", text.c_str()}});
}

}  // namespace

bool PendingBranchMove::Fail(int code, const std::string& text) {
    mFailure = text;
    ReportMoveFailure(code, text);
    return false;
}

// Under the lock nobody else moves the branch, so this is the compare of the
// compare-and-swap; before the lock it is a check that spares a caller work
// that would fail.
bool PendingBranchMove::StillHolds(const RepoPtr& repo, const krocore::utility::ImmutableString& branch,
                                   const BranchValue& expected) {
    BranchValue current;
    if (!ReadBranch(repo, branch, current))
        return Fail(GIT_ERROR, "refs/heads/" + std::string(branch.Data()) + " cannot be read: " + LastErrorText());
    if (current == expected) return true;
    return Fail(GIT_EMODIFIED, "refs/heads/" + std::string(branch.Data()) + " moved since it was read");
}

std::filesystem::path BranchValuePath(const std::filesystem::path& gitFolder, const char* branch, unsigned long pid) {
    return gitFolder / (std::string(branch) + krocore::filesupport::kMoveMark + "-" + std::to_string(pid));
}

std::vector<std::filesystem::path> LeftBranchValues(const std::filesystem::path& gitFolder, const char* branch) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(gitFolder, ec), end; !ec && it != end; it.increment(ec))
        if (krocore::filesupport::IsScratchOf(it->path().filename().u8string(), branch, krocore::filesupport::kMoveMark))
            found.push_back(it->path());
    std::sort(found.begin(), found.end());
    return found;
}

bool ReadBranchValueFile(const std::filesystem::path& file, git_oid& id) {
    char text[GIT_OID_HEXSZ + 2] = {};
    try {
        krocore::filesupport::NativeFile in = krocore::filesupport::NativeFile::OpenForReading(file);
        if (in.Length() != GIT_OID_HEXSZ + 1 || in.Read(text, GIT_OID_HEXSZ + 1) != GIT_OID_HEXSZ + 1) return false;
    } catch (const krocore::config::kro_exception&) {
        return false;
    }
    if (text[GIT_OID_HEXSZ] != '\n') return false;
    git_oid parsed;
    if (git_oid_fromstrn(&parsed, text, GIT_OID_HEXSZ) != 0) return false;
    id = parsed;
    return true;
}

PendingBranchMove::~PendingBranchMove() { Abandon(); }

void PendingBranchMove::Abandon() noexcept {
    if (mLocked) krocore::filesupport::RemoveEntry(std::filesystem::u8path(mLockPath));
    if (mPrepared) krocore::filesupport::RemoveEntry(std::filesystem::u8path(mValuePath));
    mLocked = mPrepared = false;
}

bool PendingBranchMove::Prepare(const RepoPtr& repo, const krocore::utility::ImmutableString& branch,
                                const CommitPtr& commit, const BranchValue& expected) {
    if (mPrepared || !repo || !repo->ptr || !commit || !commit->ptr || branch.Empty())
        return Fail(GIT_ERROR, "no repository, commit or branch to move");
    // The branch must never point at objects that are not durable yet.
    if (!SQLite3OdbBackend::CommitPendingObjects(repo))
        return Fail(GIT_ERROR, "the commit's objects cannot be made durable: " + LastErrorText());
    return Prepare(repo, branch, *git_commit_id(commit->ptr), expected);
}

bool PendingBranchMove::Prepare(const RepoPtr& repo, const krocore::utility::ImmutableString& branch,
                                const git_oid& target, const BranchValue& expected) {
    if (mPrepared || !repo || !repo->ptr || branch.Empty())
        return Fail(GIT_ERROR, "no repository or branch to move");

    // The members keep libgit2's UTF-8 form of the paths.
    const std::filesystem::path gitDir = RepositoryFolder(repo);
    const std::filesystem::path ref = BranchPath(gitDir, branch.Data());
    const std::filesystem::path lock = BranchLockPath(gitDir, branch.Data());
    if (BranchIsLocked(repo, branch)) return Fail(GIT_ELOCKED, "the lock " + lock.u8string() + " is held");
    if (!StillHolds(repo, branch, expected)) return false;

    const std::filesystem::path value = BranchValuePath(gitDir, branch.Data(), krocore::filesupport::CurrentProcessId());
    char id[GIT_OID_HEXSZ + 2];
    git_oid_tostr(id, GIT_OID_HEXSZ + 1, &target);
    id[GIT_OID_HEXSZ] = '\n';
    try {
        // Only a killed earlier process of this id can have left one.
        if (KindOfEntry(value) != EntryKind::kNone) krocore::filesupport::RemoveEntry(value);
        krocore::filesupport::NativeFile file = krocore::filesupport::NativeFile::CreateNew(value);
        mValuePath = value.u8string();
        mPrepared = true;
        // The branch's value, as private as the branch.
        file.SetPermissionBits(krocore::filesupport::PermissionBitsOf(ref));
        file.Write(id, GIT_OID_HEXSZ + 1);
        file.Sync();
        file.Close();
        // The value's entry, and the removal of the store's rollback journal
        // by the commit above (SQLite's FULL does not sync the folder after
        // it): a power cut could otherwise bring the journal back, roll the
        // commit's objects away, and leave the branch naming nothing.
        krocore::filesupport::SyncFolder(gitDir);
    } catch (const krocore::config::kro_exception& e) {
        Abandon();
        return Fail(GIT_ERROR, e.what());
    }
    mRepo = repo;
    mBranch = branch;
    mExpected = expected;
    mLockPath = lock.u8string();
    mRefPath = ref.u8string();
    return true;
}

bool PendingBranchMove::Resume(const RepoPtr& repo, const krocore::utility::ImmutableString& branch,
                               const std::filesystem::path& left, const BranchValue& expected) {
    if (mPrepared || mLocked || !repo || !repo->ptr || branch.Empty())
        return Fail(GIT_ERROR, "no repository or branch to move");
    git_oid id;
    if (!ReadBranchValueFile(left, id)) return Fail(GIT_ERROR, left.u8string() + " holds no commit id");
    if (!StillHolds(repo, branch, expected)) return false;
    const std::filesystem::path gitDir = RepositoryFolder(repo);
    const std::filesystem::path lock = BranchLockPath(gitDir, branch.Data());
    mRepo = repo;
    mBranch = branch;
    mExpected = expected;
    mLockPath = lock.u8string();
    mRefPath = BranchPath(gitDir, branch.Data()).u8string();
    if (left == lock) {
        mLocked = true;
    } else {
        mValuePath = left.u8string();
        mPrepared = true;
    }
    return true;
}

bool PendingBranchMove::Commit() {
    if (mPrepared) {
        // Taking the lock and giving it its content is one rename that never
        // replaces: a lock taken meanwhile by someone else stays theirs.
        const int error =
            krocore::filesupport::RenameNoReplace(std::filesystem::u8path(mValuePath), std::filesystem::u8path(mLockPath));
        if (error != 0)
            return Fail(GIT_ELOCKED, "cannot take the lock " + mLockPath + ": " + krocore::filesupport::ErrorText(error));
        mPrepared = false;
        mLocked = true;
    }
    if (!mLocked) return Fail(GIT_ERROR, "no move to commit");
    if (!StillHolds(mRepo, mBranch, mExpected)) return false;
    const int error = krocore::filesupport::RenameReplacing(std::filesystem::u8path(mLockPath), std::filesystem::u8path(mRefPath));
    if (error != 0) return Fail(GIT_ERROR, "cannot move " + mRefPath + ": " + krocore::filesupport::ErrorText(error));
    mLocked = false;
    // The branch's new entry. The value's old entry in the repository folder
    // needs no sync of its own: should a power cut bring it back, the branch
    // already holds it, and the next run takes it for the leftover it is.
    krocore::filesupport::SyncFolder(std::filesystem::u8path(mRefPath).parent_path());
    return true;
}

}  // namespace git
}  // namespace krostorage
