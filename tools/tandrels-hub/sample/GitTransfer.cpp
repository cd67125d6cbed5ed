/*
 * Copies a whole git store between the SQLite-backed form and a plain repository, in either
 * direction, through libgit2. ExportGit() and ImportGit() open the source, refuse unsuitable input
 * before creating the target, and share CopyObjects() and CopyReferences(). Objects must be in the
 * target before the references that name them. An import also has to commit its pending objects
 * between the two steps. Failures leave as exceptions, and what was written up to then stays on
 * disk.
 */
#include "GitTransfer.h"

#include <stdexcept>
#include <string>

#include "common/HubGit.h"
#include "common/SalvageMarks.h"
#include "SampleProject.h"
#include "krocore/filesupport/NativeEntry.h"
#include "krostorage/Git.h"

#include "projectfolder/Layout.h"

namespace fs = std::filesystem;

namespace hub {

namespace pf = projectfolder;

namespace {

using krostorage::git::Wrap;

// Payload for CopyObject(); both pointers are borrowed from the wrappers in CopyObjects(), which
// outlive the walk.
struct ObjectCopy {
    git_odb* from;
    git_odb* to;
};

// Called by git_odb_foreach() for each object id; a result other than 0 stops the walk and comes
// back to CopyObjects() as its result.
int CopyObject(const git_oid* id, void* payload) {
    const ObjectCopy* copy = static_cast<const ObjectCopy*>(payload);
    Wrap<git_odb_object> object;
    int rc = git_odb_read(&object.ptr, copy->from, id);
    if (rc != 0) return rc;
    git_oid written;
    rc = git_odb_write(&written, copy->to, git_odb_object_data(object.ptr), git_odb_object_size(object.ptr),
                       git_odb_object_type(object.ptr));
    // The target computes the id from the bytes it receives, so a different id means that the
    // source's content does not belong to its id. No libgit2 call has failed at this point, hence
    // the message set by hand.
    if (rc == 0 && !git_oid_equal(&written, id)) {
        git_error_set_str(GIT_ERROR_ODB, ("object " + HexId(*id) + " does not match its content").c_str());
        return GIT_EMISMATCH;
    }
    return rc;
}

// Walks the object database, not the history, so unreferenced objects are copied too and a commit
// whose parents are gone does not stop the copy.
void CopyObjects(git_repository* from, git_repository* to) {
    Wrap<git_odb> source, target;
    CheckGit(git_repository_odb(&source.ptr, from), "cannot reach the source objects");
    CheckGit(git_repository_odb(&target.ptr, to), "cannot reach the target objects");
    ObjectCopy copy{source.ptr, target.ptr};
    CheckGit(git_odb_foreach(source.ptr, &CopyObject, &copy), "cannot copy the objects");
}

void CopyReference(git_reference* ref, git_repository* to) {
    Wrap<git_reference> made;
    const char* name = git_reference_name(ref);
    // A symbolic reference is copied by the name it points at, not resolved, so HEAD still follows
    // its branch. The 1 forces the write, which is needed where the target already has the name,
    // as a new repository has HEAD.
    if (git_reference_type(ref) == GIT_REFERENCE_SYMBOLIC)
        CheckGit(git_reference_symbolic_create(&made.ptr, to, name, git_reference_symbolic_target(ref), 1, nullptr),
                 std::string("cannot copy ") + name);
    else
        CheckGit(git_reference_create(&made.ptr, to, name, git_reference_target(ref), 1, nullptr),
                 std::string("cannot copy ") + name);
}

// After the objects, since a reference may only point at what is there.
void CopyReferences(git_repository* from, git_repository* to) {
    Wrap<git_reference_iterator> iterator;
    CheckGit(git_reference_iterator_new(&iterator.ptr, from), "cannot list the references");
    for (;;) {
        Wrap<git_reference> ref;
        const int rc = git_reference_next(&ref.ptr, iterator.ptr);
        if (rc == GIT_ITEROVER) break;
        CheckGit(rc, "cannot list the references");
        CopyReference(ref.ptr, to);
    }
    // The iterator lists what is under refs/, and HEAD lies outside it, so it is fetched by name.
    Wrap<git_reference> head;
    CheckGit(git_reference_lookup(&head.ptr, from, "HEAD"), "cannot read HEAD");
    CopyReference(head.ptr, to);
}

}  // namespace

void ExportGit(const fs::path& projectDir, const fs::path& outDir) {
    const krostorage::git::RepoPtr store =
        krostorage::git::SQLite3OdbBackend::OpenRepository(krocore::filesupport::Dir(projectDir / pf::kGit));
    if (!store) throw std::runtime_error("no store in " + projectDir.u8string() + ": it has no git folder");
    std::error_code ec;
    // An absent or empty folder is accepted. is_empty() gives false on an error, so a folder that
    // cannot be listed is refused like a full one.
    if (fs::exists(outDir, ec) && !fs::is_empty(outDir, ec))
        throw std::runtime_error(outDir.u8string() + " exists and is not empty");
    // A copy made to be checked need not survive a crash; syncing every
    // loose object would make a large export take minutes.
    CheckGit(git_libgit2_opts(GIT_OPT_ENABLE_FSYNC_GITDIR, 0), "cannot turn off syncing for the export");
    Wrap<git_repository> out;
    // The last argument asks for a bare repository, with no working tree.
    CheckGit(git_repository_init(&out.ptr, outDir.generic_u8string().c_str(), 1), "cannot make a repository in " + outDir.u8string());
    CopyObjects(store->ptr, out.ptr);
    CopyReferences(store->ptr, out.ptr);
    ExportShallowFile(projectDir / "git", outDir);
}

void ImportGit(const fs::path& gitDir, const fs::path& projectDir, bool sync) {
    Wrap<git_repository> source;
    CheckGit(git_repository_open(&source.ptr, gitDir.generic_u8string().c_str()), "cannot open the repository " + gitDir.u8string());
    // Objects reached through alternates are another repository's: they
    // would travel with the project without anyone having chosen so.
    const fs::path alternates = fs::u8path(git_repository_commondir(source.ptr)) / "objects" / "info" / "alternates";
    // An entry of whatever kind is enough for a refusal, and it comes before projectDir is
    // created.
    if (krocore::filesupport::KindOfEntry(alternates) != krocore::filesupport::EntryKind::kNone)
        throw std::runtime_error("the repository " + gitDir.u8string() +
                                 " borrows objects from other repositories (objects/info/alternates): "
                                 "import a repository that holds its own objects (git repack -a -d, then remove the file)");
    fs::create_directories(projectDir);
    const krostorage::git::RepoPtr store = krostorage::git::SQLite3OdbBackend::CreateRepository(
        krocore::filesupport::Dir(projectDir / pf::kGit), pf::kProductionBranch);
    CopyObjects(source.ptr, store->ptr);
    // The references wait for this commit: if it fails, none of the source's references has been
    // written to the store.
    if (!krostorage::git::SQLite3OdbBackend::CommitPendingObjects(store))
        throw std::runtime_error("cannot commit the objects of " + projectDir.u8string());
    CopyReferences(source.ptr, store->ptr);
    if (sync) MakeSyncDatabase(projectDir / pf::kSync);
}

}  // namespace hub
