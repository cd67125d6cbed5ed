// Wrap<T>: the one owner of a libgit2 object pointer, freed with libgit2's
// matching call when the wrapper goes. Handles are boost::shared_ptr<Wrap<T>>.
#pragma once

#include <git2.h>

#include <boost/shared_ptr.hpp>

namespace krostorage {
namespace git {

// Wrap's destructor picks one of these overloads by pointer type. A Wrap of a libgit2 type that
// has no overload here does not compile once its destructor is used, so add the matching free call
// here first.
inline void FreeGitObject(git_repository* p) { git_repository_free(p); }
inline void FreeGitObject(git_commit* p) { git_commit_free(p); }
inline void FreeGitObject(git_tree* p) { git_tree_free(p); }
inline void FreeGitObject(git_blob* p) { git_blob_free(p); }
inline void FreeGitObject(git_treebuilder* p) { git_treebuilder_free(p); }
inline void FreeGitObject(git_reference* p) { git_reference_free(p); }
inline void FreeGitObject(git_object* p) { git_object_free(p); }
inline void FreeGitObject(git_odb* p) { git_odb_free(p); }
inline void FreeGitObject(git_config* p) { git_config_free(p); }
inline void FreeGitObject(git_signature* p) { git_signature_free(p); }
inline void FreeGitObject(git_odb_object* p) { git_odb_object_free(p); }
inline void FreeGitObject(git_reference_iterator* p) { git_reference_iterator_free(p); }

template <class T>
struct Wrap {
    // Public, so that a libgit2 lookup can fill it through &wrap.ptr. Fill it once only: a second
    // pointer written over the first would leave the first never freed.
    T* ptr = nullptr;

    Wrap() = default;
    explicit Wrap(T* p) : ptr(p) {}
    ~Wrap() {
        if (ptr) FreeGitObject(ptr);
    }
    // A copy would free the same object twice. Deleting these also rules out moves, so share a
    // Wrap through its shared_ptr.
    Wrap(const Wrap&) = delete;
    Wrap& operator=(const Wrap&) = delete;
};

using RepoPtr = boost::shared_ptr<Wrap<git_repository>>;
using Blob = Wrap<git_blob>;
using BlobPtr = boost::shared_ptr<Blob>;
using CommitPtr = boost::shared_ptr<Wrap<git_commit>>;
using TreePtr = boost::shared_ptr<Wrap<git_tree>>;
using TreeBuilderPtr = boost::shared_ptr<Wrap<git_treebuilder>>;

}  // namespace git
}  // namespace krostorage
