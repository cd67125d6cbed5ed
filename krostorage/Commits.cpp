// Writing a commit on top of HEAD and moving a branch to it.
#include <filesystem>
#include <string>
#include <system_error>

#include <boost/make_shared.hpp>

#include "krostorage/Git.h"
#include "krostorage/GitReport.h"
#include "GitResults.h"

namespace krostorage {
namespace git {

namespace {

const char kFallbackName[] = "Tandrels Recovery";
const char kFallbackEmail[] = "tandrels-recovery@localhost";

}  // namespace

CommitPtr WriteCommit(const RepoPtr& repo, const TreePtr& tree, const char* message) {
    if (!repo || !repo->ptr || !tree || !tree->ptr) return CommitPtr();
    CommitPtr parent = boost::make_shared<Wrap<git_commit>>();
    git_oid headId;
    int rc = git_reference_name_to_id(&headId, repo->ptr, "HEAD");
    if (rc == 0) rc = git_commit_lookup(&parent->ptr, repo->ptr, &headId);
    if (rc != 0 && !IsAbsence(rc)) {
        KROSTORAGE_REPORT_GIT_ERROR(rc);
        return CommitPtr();
    }
    return WriteCommit(repo, tree, message, parent);
}

CommitPtr WriteCommit(const RepoPtr& repo, const TreePtr& tree, const char* message, const CommitPtr& parent) {
    if (!repo || !repo->ptr || !tree || !tree->ptr) return CommitPtr();
    const git_commit* parentCommit = parent ? parent->ptr : nullptr;

    // The user's own identity when git is set up with one, else the tool's.
    Wrap<git_signature> signature;
    if (git_signature_default(&signature.ptr, repo->ptr) != 0) {
        const int rc = git_signature_now(&signature.ptr, kFallbackName, kFallbackEmail);
        if (rc != 0) {
            KROSTORAGE_REPORT_GIT_ERROR(rc);
            return CommitPtr();
        }
    }

    const git_commit* parents[1] = {parentCommit};
    git_oid commitId;
    // No update_ref: the branch moves only after the objects are committed.
    int rc = git_commit_create(&commitId, repo->ptr, nullptr, signature.ptr, signature.ptr, nullptr,
                               message ? message : "", tree->ptr, parentCommit ? 1 : 0, parents);
    if (rc != 0) {
        KROSTORAGE_REPORT_GIT_ERROR(rc);
        return CommitPtr();
    }
    if (!SQLite3OdbBackend::CommitPendingObjects(repo)) return CommitPtr();

    CommitPtr commit = boost::make_shared<Wrap<git_commit>>();
    rc = git_commit_lookup(&commit->ptr, repo->ptr, &commitId);
    if (rc != 0) {
        KROSTORAGE_REPORT_GIT_ERROR(rc);
        return CommitPtr();
    }
    return commit;
}

bool ReadBranch(const RepoPtr& repo, const krocore::utility::ImmutableString& branch, BranchValue& value) {
    if (!repo || !repo->ptr || branch.Empty()) return false;
    const std::string refName = std::string("refs/heads/") + branch.Data();
    Wrap<git_reference> current;
    const int rc = git_reference_lookup(&current.ptr, repo->ptr, refName.c_str());
    if (rc == GIT_ENOTFOUND) {
        value = BranchValue();
        return true;
    }
    if (rc != 0) {
        KROSTORAGE_REPORT_GIT_ERROR(rc);
        return false;
    }
    const git_oid* target = git_reference_target(current.ptr);
    if (!target) {
        git_error_set_str(GIT_ERROR_REFERENCE, (refName + " is a symbolic reference").c_str());
        KROSTORAGE_REPORT_GIT_ERROR(GIT_EINVALID);
        return false;
    }
    value.exists = true;
    git_oid_cpy(&value.id, target);
    return true;
}

std::filesystem::path BranchPath(const std::filesystem::path& gitFolder, const char* branch) {
    return gitFolder / "refs" / "heads" / branch;
}

std::filesystem::path BranchLockPath(const std::filesystem::path& gitFolder, const char* branch) {
    // git and libgit2 both take a reference's lock by making this file.
    return gitFolder / "refs" / "heads" / (std::string(branch) + ".lock");
}

std::filesystem::path RepositoryFolder(const RepoPtr& repo) {
    // libgit2 gives and takes paths as UTF-8.
    return std::filesystem::u8path(git_repository_path(repo->ptr));
}

bool BranchIsLocked(const RepoPtr& repo, const krocore::utility::ImmutableString& branch) {
    if (!repo || !repo->ptr || branch.Empty()) return false;
    const std::filesystem::path lock = BranchLockPath(RepositoryFolder(repo), branch.Data());
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(lock, ec);
    // An entry that cannot be examined counts as a lock: the move would fail too.
    return status.type() != std::filesystem::file_type::not_found;
}

bool SetBranchToCommit(const RepoPtr& repo, const krocore::utility::ImmutableString& branch, const CommitPtr& commit,
                       std::string* failure) {
    BranchValue current;
    if (!ReadBranch(repo, branch, current)) {
        if (failure) *failure = "refs/heads/" + std::string(branch.Data()) + " cannot be read: " + LastErrorText();
        return false;
    }
    return SetBranchToCommit(repo, branch, commit, current, failure);
}

bool SetBranchToCommit(const RepoPtr& repo, const krocore::utility::ImmutableString& branch, const CommitPtr& commit,
                       const BranchValue& expected, std::string* failure) {
    // Every move goes the one durable way: a kill at any point leaves the
    // branch as it was, or a value file or lock holding the new id that the
    // next run recognises, never an empty lock.
    PendingBranchMove move;
    if (move.Prepare(repo, branch, commit, expected) && move.Commit()) return true;
    if (failure) *failure = move.Failure();
    return false;
}

}  // namespace git
}  // namespace krostorage
