// Reading the head commit, a commit's tree and a blob of a tree.
#include <boost/make_shared.hpp>

#include "krostorage/Git.h"
#include "krostorage/GitReport.h"
#include "GitResults.h"

namespace krostorage {
namespace git {

// Null means either that there is no head commit or that reading it failed; only the failure is
// reported.
CommitPtr GetHeadCommit(const RepoPtr& repo) {
    if (!repo || !repo->ptr) return CommitPtr();
    git_oid id;
    int rc = git_reference_name_to_id(&id, repo->ptr, "HEAD");
    if (rc != 0) {
        if (!IsAbsence(rc)) KROSTORAGE_REPORT_GIT_ERROR(rc);
        return CommitPtr();
    }
    CommitPtr commit = boost::make_shared<Wrap<git_commit>>();
    rc = git_commit_lookup(&commit->ptr, repo->ptr, &id);
    if (rc != 0) {
        // HEAD may name a commit the object database lacks; that too counts as absence and goes
        // unreported.
        if (!IsAbsence(rc)) KROSTORAGE_REPORT_GIT_ERROR(rc);
        return CommitPtr();
    }
    return commit;
}

TreePtr GetTreeAtCommit(const CommitPtr& commit) {
    if (!commit || !commit->ptr) return TreePtr();
    TreePtr tree = boost::make_shared<Wrap<git_tree>>();
    const int rc = git_commit_tree(&tree->ptr, commit->ptr);
    // No absence is excused here, unlike in GetHeadCommit: a commit always names a tree, so a
    // missing one is a failure.
    if (rc != 0) {
        KROSTORAGE_REPORT_GIT_ERROR(rc);
        return TreePtr();
    }
    return tree;
}

// Looks only at the tree's direct entries: a name such as "a/b" is not followed into a subtree.
BlobPtr GetBlob(const RepoPtr& repo, const TreePtr& tree, const krocore::utility::ImmutableString& name) {
    if (!repo || !repo->ptr || !tree || !tree->ptr) return BlobPtr();
    // Owned by the tree; not to be freed.
    const git_tree_entry* entry = git_tree_entry_byname(tree->ptr, name.Data());
    // An unknown name, or one that belongs to a subtree, gives null without a report.
    if (!entry || git_tree_entry_type(entry) != GIT_OBJECT_BLOB) return BlobPtr();
    BlobPtr blob = boost::make_shared<Blob>();
    const int rc = git_blob_lookup(&blob->ptr, repo->ptr, git_tree_entry_id(entry));
    // The tree does list this blob, so failing to load it is reported even when the object is
    // merely missing.
    if (rc != 0) {
        KROSTORAGE_REPORT_GIT_ERROR(rc);
        return BlobPtr();
    }
    return blob;
}

}  // namespace git
}  // namespace krostorage
