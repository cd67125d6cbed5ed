/*
 * Reads the session a project's store holds, its properties and commit time, through libgit2.
 * ReadSession first makes sure that HEAD and the production branch name the same commit, then
 * ReadCommitSession goes from that commit to its tree, to the properties blob and through the
 * decoder. Nothing is written, and the failure's kind tells a broken store, an unreadable branch,
 * a refused project and undecodable properties apart.
 */
#include "projectfolder/StoredSession.h"

#include "dto/ProductionPropertiesJSON.h"
#include "dto/StoredProperties.h"
#include "krocore/utility/ImmutableString.h"
#include "krostorage/GitReport.h"
#include "projectfolder/Layout.h"

namespace projectfolder {

using krostorage::git::Wrap;

using krocore::Fail;
using krocore::FailureKind;

namespace {

// A libgit2 call that failed: its cause into the structured report, right
// after the call, and into the failure.
tl::unexpected<krocore::Failure> FailGit(const std::string& words, int code) {
    KROSTORAGE_REPORT_GIT_ERROR(code);
    return Fail(FailureKind::kStore, words + ": " + krostorage::git::LastErrorText());
}

}  // namespace

// Checks no branch, so it serves for any commit; `what` only names that commit in the failure
// texts.
krocore::Result<CommitSession> ReadCommitSession(const krostorage::git::RepoPtr& repo, const git_oid& id,
                                                 const std::string& what) {
    Wrap<git_commit> commit;
    if (const int rc = git_commit_lookup(&commit.ptr, repo->ptr, &id))
        return FailGit("the commit of " + what + " cannot be read", rc);
    Wrap<git_tree> tree;
    if (const int rc = git_commit_tree(&tree.ptr, commit.ptr))
        return FailGit("the tree of " + what + " cannot be read", rc);
    // The entry belongs to the tree: it is not freed here and is valid only while `tree` lives.
    const git_tree_entry* entry = git_tree_entry_byname(tree.ptr, kPropertiesEntry);
    // A folder by that name is refused like a missing entry. Neither is a failed libgit2 call with
    // an error code, hence Fail and not FailGit.
    if (!entry || git_tree_entry_type(entry) != GIT_OBJECT_BLOB)
        return Fail(FailureKind::kStore, "the commit of " + what + " has no properties");
    Wrap<git_blob> blob;
    if (const int rc = git_blob_lookup(&blob.ptr, repo->ptr, git_tree_entry_id(entry)))
        return FailGit("the properties of " + what + " cannot be read", rc);
    CommitSession session;
    Oxalin::dto::DecodeFailure kind;
    std::string cause;
    if (!Oxalin::dto::DecodeStoredBlob(git_blob_rawcontent(blob.ptr), static_cast<size_t>(git_blob_rawsize(blob.ptr)),
                                       session.properties, kind, cause))
        return Fail(FailureKind::kDecode, kind == Oxalin::dto::DecodeFailure::kNotJSON
                                              ? "the properties of " + what + " are not JSON"
                                              : "the properties of " + what + " do not decode: " + cause);
    // This is the committer's time in seconds since the epoch, not the author's.
    session.time = git_commit_time(commit.ptr);
    return session;
}

krocore::Result<Session> ReadSession(const krostorage::git::RepoPtr& repo) {
    Session session;
    const auto branch = krocore::utility::ImmutableString::CreateStatic(kProductionBranch);
    if (!krostorage::git::ReadBranch(repo, branch, session.production))
        return Fail(FailureKind::kBranch, std::string(kProductionBranch) + " cannot be read: " +
                                              krostorage::git::LastErrorText());
    // Symbolic references are followed to the end, so a HEAD on a branch without commits fails
    // here.
    if (git_reference_name_to_id(&session.commit, repo->ptr, "HEAD") != 0)
        return Fail(FailureKind::kStore, "HEAD does not lead to a commit: " + krostorage::git::LastErrorText());
    // `exists` is tested first because an absent branch has no id to compare. Ids are compared,
    // not names, so a detached HEAD on production's commit passes.
    if (!session.production.exists || !git_oid_equal(&session.commit, &session.production.id))
        return Fail(FailureKind::kRefused, std::string("HEAD does not lead to ") + kProductionBranch +
                                               "'s commit, so a recovery would drop the saves on " + kProductionBranch);
    // Reads by the id just checked instead of resolving HEAD again, so the properties belong to
    // the commit in `session.commit` even if HEAD moves meanwhile.
    krocore::Result<CommitSession> read = ReadCommitSession(repo, session.commit, "HEAD");
    if (!read) return tl::unexpected(read.error());
    session.properties = std::move(read->properties);
    session.time = read->time;
    return session;
}

}  // namespace projectfolder
