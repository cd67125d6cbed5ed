/*
 * Writes a sample git store from the leaves up: blobs, then the "media" tree, then a root tree and
 * a commit for each step of the history, oldest first. The root tree builder is shared by the
 * steps, and each commit names the one before as its parent. Only when the objects are committed
 * and the head commit has been read back is the production branch set to it.
 */
#include "SampleStore.h"

#include <limits>
#include <stdexcept>

#include <boost/make_shared.hpp>

#include "common/HubGit.h"
#include "projectfolder/Layout.h"
#include "krostorage/Git.h"

namespace hub {

namespace pf = projectfolder;

namespace {

using krostorage::git::Wrap;

const char kTimeline[] = "{\"tracks\":[{\"clips\":[\"media/clip-0001.json\"],\"kind\":\"video\"}]}\n";
const char kClip[] = "{\"duration\":12.5,\"source\":\"clip-0001.mov\"}\n";
const int64_t kHistoryStep = 60;  // seconds between two earlier commits

// Commits are written as text: libgit2 writes a time before 1970 wrongly.
std::string CommitText(const git_oid& tree, const git_oid* parent, int64_t time, const std::string& message) {
    const std::string who = "Tandrels Sample Hub <sample-hub@localhost> " + std::to_string(time) + " +0000\n";
    std::string text = "tree " + HexId(tree) + "\n";
    // The first commit of a chain has no parent line at all.
    if (parent) text += "parent " + HexId(*parent) + "\n";
    // `who` already ends in a newline, so the one added here makes the blank line that parts the
    // headers from the message.
    text += "author " + who + "committer " + who + "\n" + message;
    return text;
}

// `size` bytes that differ from one `index` to the next (as far as room allows).
std::string AutosaveBytes(uint64_t index, uint64_t size) {
    std::string bytes = "autosave " + std::to_string(index) + "\n";
    while (bytes.size() < size) bytes += "frame data ";
    // Cuts as well as trims the filler: size 5 leaves "autos" for each index, so those commits
    // share one blob and one tree and still differ in time and parent.
    bytes.resize(size);
    return bytes;
}

void Insert(git_treebuilder* builder, const char* name, const git_oid& id, git_filemode_t mode) {
    // An entry of the same name is replaced, which is what lets the loop below swap "autosave" in
    // one builder.
    CheckGit(git_treebuilder_insert(nullptr, builder, name, &id, mode), std::string("cannot enter ") + name);
}

git_oid WriteTree(git_treebuilder* builder) {
    git_oid id;
    CheckGit(git_treebuilder_write(&id, builder), "cannot write a tree");
    return id;
}

}  // namespace

void WriteSampleStore(const std::filesystem::path& gitFolder, const StoreContent& content) {
    // The oldest commit lies `history` steps of 60 seconds before the head, so a head time close
    // to the lowest int64_t would underflow in the loop below. The test asks for one step more
    // than the loop uses.
    if (content.history > 0 &&
        content.headTime < std::numeric_limits<int64_t>::min() + static_cast<int64_t>(content.history + 1) * kHistoryStep)
        throw std::runtime_error("--time is too early for that much history");

    const krostorage::git::RepoPtr repo =
        krostorage::git::SQLite3OdbBackend::CreateRepository(krocore::filesupport::Dir(gitFolder), pf::kProductionBranch);
    Wrap<git_odb> odb;
    CheckGit(git_repository_odb(&odb.ptr, repo->ptr), "cannot reach the object database");

    const git_oid properties = WriteObject(odb.ptr, content.properties, GIT_OBJECT_BLOB);
    const git_oid timeline = WriteObject(odb.ptr, kTimeline, GIT_OBJECT_BLOB);
    Wrap<git_treebuilder> media;
    CheckGit(git_treebuilder_new(&media.ptr, repo->ptr, nullptr), "cannot make a tree builder");
    Insert(media.ptr, "clip-0001.json", WriteObject(odb.ptr, kClip, GIT_OBJECT_BLOB), GIT_FILEMODE_BLOB);
    // A tree entry needs the id of what it points to, so this tree is written before the root can
    // name it.
    const git_oid mediaTree = WriteTree(media.ptr);

    Wrap<git_treebuilder> root;
    CheckGit(git_treebuilder_new(&root.ptr, repo->ptr, nullptr), "cannot make a tree builder");
    Insert(root.ptr, pf::kPropertiesEntry, properties, GIT_FILEMODE_BLOB);
    Insert(root.ptr, "timeline", timeline, GIT_FILEMODE_BLOB);
    Insert(root.ptr, "media", mediaTree, GIT_FILEMODE_TREE);

    // One builder for the whole chain: each commit changes only "autosave".
    git_oid parent;
    bool hasParent = false;
    // Runs once more than `history`, the last time for the head. With history 2 and headTime 1000
    // the commits get times 880, 940 and 1000; with history 0 only the head is made.
    for (uint64_t i = 1; i <= content.history + 1; ++i) {
        const bool head = i == content.history + 1;
        Insert(root.ptr, "autosave", WriteObject(odb.ptr, AutosaveBytes(i, content.historyBytes), GIT_OBJECT_BLOB),
               GIT_FILEMODE_BLOB);
        const git_oid tree = WriteTree(root.ptr);
        const int64_t time = content.headTime - static_cast<int64_t>(content.history + 1 - i) * kHistoryStep;
        const std::string message = head ? "Saved session" : "Auto-save " + std::to_string(i);
        // The text is complete before `parent` is overwritten, so it names the previous commit.
        // After the loop `parent` holds the head's id.
        parent = WriteObject(odb.ptr, CommitText(tree, hasParent ? &parent : nullptr, time, message), GIT_OBJECT_COMMIT);
        hasParent = true;
    }

    if (!krostorage::git::SQLite3OdbBackend::CommitPendingObjects(repo))
        throw std::runtime_error("cannot commit the objects of " + gitFolder.u8string());
    krostorage::git::CommitPtr commit = boost::make_shared<Wrap<git_commit>>();
    CheckGit(git_commit_lookup(&commit->ptr, repo->ptr, &parent), "cannot read the head commit back");
    if (!krostorage::git::SetBranchToCommit(repo, krocore::utility::ImmutableString::CreateStatic(pf::kProductionBranch), commit))
        throw std::runtime_error("cannot set the production branch of " + gitFolder.u8string());
}

}  // namespace hub
