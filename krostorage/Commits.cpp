// Writing a commit on top of HEAD and moving a branch to it.
#include <string>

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

    Wrap<git_commit> parent;
    git_oid headId;
    int rc = git_reference_name_to_id(&headId, repo->ptr, "HEAD");
    if (rc == 0) rc = git_commit_lookup(&parent.ptr, repo->ptr, &headId);
    if (rc != 0 && !IsAbsence(rc)) {
        KROSTORAGE_REPORT_GIT_ERROR(rc);
        return CommitPtr();
    }

    // The user's own identity when git is set up with one, else the tool's.
    Wrap<git_signature> signature;
    if (git_signature_default(&signature.ptr, repo->ptr) != 0) {
        rc = git_signature_now(&signature.ptr, kFallbackName, kFallbackEmail);
        if (rc != 0) {
            KROSTORAGE_REPORT_GIT_ERROR(rc);
            return CommitPtr();
        }
    }

    const git_commit* parents[1] = {parent.ptr};
    git_oid commitId;
    // No update_ref: the branch moves only after the objects are committed.
    rc = git_commit_create(&commitId, repo->ptr, nullptr, signature.ptr, signature.ptr, nullptr,
                           message ? message : "", tree->ptr, parent.ptr ? 1 : 0, parents);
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

bool SetBranchToCommit(const RepoPtr& repo, const krocore::utility::ImmutableString& branch, const CommitPtr& commit) {
    if (!repo || !repo->ptr || !commit || !commit->ptr || branch.Empty()) return false;
    // The branch must never point at objects that are not durable yet.
    if (!SQLite3OdbBackend::CommitPendingObjects(repo)) return false;

    const std::string refName = std::string("refs/heads/") + branch.Data();
    const git_oid* target = git_commit_id(commit->ptr);
    Wrap<git_reference> current;
    Wrap<git_reference> moved;
    int rc = git_reference_lookup(&current.ptr, repo->ptr, refName.c_str());
    if (rc == 0) {
        const git_oid* old = git_reference_target(current.ptr);
        if (!old) {
            git_error_set_str(GIT_ERROR_REFERENCE, (refName + " is a symbolic reference").c_str());
            KROSTORAGE_REPORT_GIT_ERROR(GIT_EINVALID);
            return false;
        }
        // Compare-and-swap: fails when someone moved the branch since we looked.
        rc = git_reference_create_matching(&moved.ptr, repo->ptr, refName.c_str(), target, 1, old, nullptr);
    } else if (rc == GIT_ENOTFOUND) {
        rc = git_reference_create(&moved.ptr, repo->ptr, refName.c_str(), target, 0, nullptr);
    }
    if (rc != 0) {
        KROSTORAGE_REPORT_GIT_ERROR(rc);
        return false;
    }
    return true;
}

}  // namespace git
}  // namespace krostorage
