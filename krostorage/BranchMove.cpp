// The two-step branch move: the new value written and synced first, beside the
// repository's files; then renamed into place as the branch's lock, checked,
// and renamed onto the branch.
#include <filesystem>
#include <string>

#include "krocore/config/Config.h"
#include "krocore/filesupport/NativeEntry.h"
#include "krocore/filesupport/NativeFile.h"
#include "krostorage/Git.h"
#include "krostorage/GitReport.h"

namespace krostorage {
namespace git {

namespace {

using krocore::filesupport::EntryKind;
using krocore::filesupport::KindOfEntry;

// Sets libgit2's last error and makes the report, as a failed libgit2 call would.
void ReportMoveFailure(int code, const std::string& text) {
    git_error_set_str(GIT_ERROR_REFERENCE, text.c_str());
    KROSTORAGE_REPORT_GIT_ERROR(code);
}

// Under the lock nobody else moves the branch, so this is the compare of the
// compare-and-swap; before the lock it is a check that spares a caller work
// that would fail.
bool StillHolds(const RepoPtr& repo, const krocore::utility::ImmutableString& branch, const BranchValue& expected) {
    BranchValue current;
    if (!ReadBranch(repo, branch, current)) return false;
    if (current == expected) return true;
    ReportMoveFailure(GIT_EMODIFIED, "refs/heads/" + std::string(branch.Data()) + " moved since it was read");
    return false;
}

}  // namespace

PendingBranchMove::~PendingBranchMove() { Abandon(); }

void PendingBranchMove::Abandon() noexcept {
    if (mLocked) krocore::filesupport::RemoveEntry(std::filesystem::u8path(mLockPath));
    if (mPrepared) krocore::filesupport::RemoveEntry(std::filesystem::u8path(mValuePath));
    mLocked = mPrepared = false;
}

bool PendingBranchMove::Prepare(const RepoPtr& repo, const krocore::utility::ImmutableString& branch,
                                const CommitPtr& commit, const BranchValue& expected) {
    if (mPrepared || !repo || !repo->ptr || !commit || !commit->ptr || branch.Empty()) return false;
    // The branch must never point at objects that are not durable yet.
    if (!SQLite3OdbBackend::CommitPendingObjects(repo)) return false;

    // The members keep libgit2's UTF-8 form of the paths.
    const std::filesystem::path gitDir = RepositoryFolder(repo);
    const std::filesystem::path ref = BranchPath(gitDir, branch.Data());
    const std::filesystem::path lock = BranchLockPath(gitDir, branch.Data());
    if (BranchIsLocked(repo, branch)) {
        ReportMoveFailure(GIT_ELOCKED, "the lock " + lock.u8string() + " is held");
        return false;
    }
    if (!StillHolds(repo, branch, expected)) return false;

    // Not under refs/, where git would take it for a branch of its own.
    const std::filesystem::path value =
        gitDir / (std::string(branch.Data()) + ".move-" + std::to_string(krocore::filesupport::CurrentProcessId()));
    char id[GIT_OID_HEXSZ + 2];
    git_oid_tostr(id, GIT_OID_HEXSZ + 1, git_commit_id(commit->ptr));
    id[GIT_OID_HEXSZ] = '\n';
    try {
        // Only a killed earlier process of this id can have left one.
        if (KindOfEntry(value) != EntryKind::kNone) krocore::filesupport::RemoveEntry(value);
        krocore::filesupport::NativeFile file = krocore::filesupport::NativeFile::CreateNew(value);
        mValuePath = value.u8string();
        mPrepared = true;
        file.Write(id, GIT_OID_HEXSZ + 1);
        file.Sync();
        file.Close();
    } catch (const krocore::config::kro_exception& e) {
        Abandon();
        ReportMoveFailure(GIT_ERROR, e.what());
        return false;
    }
    mRepo = repo;
    mBranch = branch;
    mExpected = expected;
    mLockPath = lock.u8string();
    mRefPath = ref.u8string();
    return true;
}

bool PendingBranchMove::Commit() {
    if (!mPrepared) return false;
    // Taking the lock and giving it its content is one rename that never
    // replaces: a lock taken meanwhile by someone else stays theirs.
    int error = krocore::filesupport::RenameNoReplace(std::filesystem::u8path(mValuePath), std::filesystem::u8path(mLockPath));
    if (error != 0) {
        Abandon();
        ReportMoveFailure(GIT_ELOCKED, "cannot take the lock " + mLockPath + ": " + krocore::filesupport::ErrorText(error));
        return false;
    }
    mPrepared = false;
    mLocked = true;
    if (!StillHolds(mRepo, mBranch, mExpected)) {
        Abandon();
        return false;
    }
    error = krocore::filesupport::RenameReplacing(std::filesystem::u8path(mLockPath), std::filesystem::u8path(mRefPath));
    if (error != 0) {
        Abandon();
        ReportMoveFailure(GIT_ERROR, "cannot move " + mRefPath + ": " + krocore::filesupport::ErrorText(error));
        return false;
    }
    mLocked = false;
    // Both folders the value passed through.
    krocore::filesupport::SyncFolder(std::filesystem::u8path(mRefPath).parent_path());
    krocore::filesupport::SyncFolder(std::filesystem::u8path(mValuePath).parent_path());
    return true;
}

}  // namespace git
}  // namespace krostorage
