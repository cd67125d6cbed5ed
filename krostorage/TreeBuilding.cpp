// Building a new tree from an existing one: seed, enter blobs, write.
#include <cstring>

#include <boost/make_shared.hpp>

#include "krostorage/Git.h"
#include "krostorage/GitReport.h"

namespace krostorage {
namespace git {

TreeBuilderNodePtr ConstructRootTreeBuilderNode(const RepoPtr& repo, const TreePtr& tree) {
    if (!repo || !repo->ptr) return TreeBuilderNodePtr();
    TreeBuilderPtr builder = boost::make_shared<Wrap<git_treebuilder>>();
    // A null source makes libgit2 start with no entries, which is how the first tree of a
    // repository can be built.
    const int rc = git_treebuilder_new(&builder->ptr, repo->ptr, tree ? tree->ptr : nullptr);
    if (rc != 0) {
        KROSTORAGE_REPORT_GIT_ERROR(rc);
        return TreeBuilderNodePtr();
    }
    TreeBuilderNodePtr node = boost::make_shared<TreeBuilderNode>();
    node->builder = builder;
    return node;
}

// The blob is written before the entry because the entry needs its id. If the insert then fails,
// the blob stays in the object database with no entry naming it. A name with a zero byte inside is
// refused before anything is written: "a\0b" has length 3, but strlen gives 1.
bool TreeBuilderInsertPayload(const RepoPtr& repo, const TreeBuilderPtr& builder,
                              const krocore::utility::ImmutableString& name,
                              const boost::shared_ptr<const krocore::utility::RecycledMemory>& payload) {
    if (!repo || !repo->ptr || !builder || !builder->ptr || !payload) return false;
    // A tree entry name ends at its first zero byte; a longer name cannot be stored as given.
    if (std::strlen(name.Data()) != name.Length()) return false;
    if (payload->size > 0 && !payload->data) return false;
    // Gives an empty payload, whose data may be null, a valid address to pass; with a size of 0
    // the byte is never read.
    static const unsigned char kNoBytes[1] = {0};
    const void* bytes = payload->size > 0 ? static_cast<const void*>(payload->data) : kNoBytes;

    git_oid blobId;
    int rc = git_blob_create_from_buffer(&blobId, repo->ptr, bytes, static_cast<size_t>(payload->size));
    if (rc != 0) {
        KROSTORAGE_REPORT_GIT_ERROR(rc);
        return false;
    }
    rc = git_treebuilder_insert(nullptr, builder->ptr, name.Data(), &blobId, GIT_FILEMODE_BLOB);
    if (rc != 0) {
        KROSTORAGE_REPORT_GIT_ERROR(rc);
        return false;
    }
    return true;
}

// The builder is only read here, so the node can take more entries and be written again. Failure
// shows only as the all-zero id, which callers must test for before looking up the tree.
git_oid FinalizeTreeBuilderNode(const RepoPtr& repo, const TreeBuilderNodePtr& node) {
    git_oid zero;
    std::memset(&zero, 0, sizeof zero);
    if (!repo || !repo->ptr || !node || !node->builder || !node->builder->ptr) return zero;
    git_oid written;
    const int rc = git_treebuilder_write(&written, node->builder->ptr);
    if (rc != 0) {
        KROSTORAGE_REPORT_GIT_ERROR(rc);
        return zero;
    }
    return written;
}

}  // namespace git
}  // namespace krostorage
