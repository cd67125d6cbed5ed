/*
 * Runs the hub tool for tests, records folders as maps, saves to a project through the storage
 * library, and watches a tree with inotify. RunHub starts a separate process, while
 * SaveOnProduction works inside the test's own process between the library's Startup and Shutdown.
 * The maps are keyed by relative path, so two taken at different times can be compared directly. A
 * ChangeWatch registers its folders in the constructor; from then on the kernel queues events, and
 * Changes and WaitForEntry both take from that one queue.
 */
#include "hubtool/SupportFixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "krocore/filesupport/HubLock.h"
#include "krocore/utility/MemoryRecycler.h"
#include "krostorage/Git.h"

namespace hubtool {

// One answer per line, in the order the tool reads them, so a question added or moved shifts the
// meaning of the later lines. The two strings differ only in the third answer.
const char* const kRecoverAll = "no\nyes\nno\n\n";
const char* const kRecoverAllAndUpgrade = "no\nyes\nyes\n\n";

testsupport::ProcessResult RunHub(const ToolHome& home, const std::vector<std::string>& args) {
    std::vector<std::string> argv{testsupport::HubBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::RunProcess(argv, std::string(), home.Environment());
}

std::map<std::string, std::string> FilesOutsideGit(const fs::path& project) {
    std::map<std::string, std::string> files;
    for (const auto& [path, bytes] : testsupport::Snapshot(project)) {
        // rfind(prefix, 0) == 0 tests for a prefix. The slash in "git/" keeps a file such as
        // "gitignore" in the result, and "undone_" is matched only at the top of the project, not
        // in deeper folders.
        if (path == "git/" || path.rfind("git/", 0) == 0 || path.rfind("undone_", 0) == 0) continue;
        files[path] = bytes;
    }
    return files;
}

std::map<std::string, std::string> TreeDigest(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string relative = fs::relative(entry.path(), dir).string();
        // The hub's lock file is the tool's, made by the first command that locks the hub and kept.
        if (entry.path().filename() == krocore::filesupport::kHubLockFileName && entry.is_regular_file() &&
            !entry.is_symlink())
            continue;
        // Links are tested first because is_directory and is_regular_file follow them: a link to a
        // folder would otherwise be recorded as "folder".
        if (entry.is_symlink())
            entries[relative] = "link to " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            entries[relative] = "folder";
        else if (!entry.is_regular_file())
            entries[relative] = "special";  // a FIFO is never opened: that could wait for ever
        else
            entries[relative] = testsupport::ReadFileBytes(entry.path());
    }
    return entries;
}

void SaveOnProduction(const fs::path& project, const std::string& autosave) {
    namespace git = krostorage::git;
    git::Startup();
    {
        // The inner block makes the repository, tree and commit handles go before Shutdown is
        // called below.
        const git::RepoPtr repo = git::SQLite3OdbBackend::OpenRepository(krocore::filesupport::Dir(project / "git"));
        ASSERT_TRUE(repo);
        // The new tree starts from the one at HEAD's commit, so inserting "autosave" replaces that
        // entry and the rest of the project is carried over.
        const git::TreeBuilderNodePtr node =
            git::ConstructRootTreeBuilderNode(repo, git::GetTreeAtCommit(git::GetHeadCommit(repo)));
        ASSERT_TRUE(node);
        const auto text = boost::make_shared<const std::string>(autosave);
        ASSERT_TRUE(git::TreeBuilderInsertPayload(
            repo, node->builder, krocore::utility::ImmutableString::CreateStatic("autosave"),
            krocore::utility::RecycledMemory::AdaptAsRecycledMemory(text, text->data(), text->size())));
        const git_oid treeId = git::FinalizeTreeBuilderNode(repo, node);
        git::TreePtr tree = boost::make_shared<git::Wrap<git_tree>>();
        ASSERT_EQ(git_tree_lookup(&tree->ptr, repo->ptr, &treeId), 0);
        const git::CommitPtr commit = git::WriteCommit(repo, tree, "Saved session");
        ASSERT_TRUE(commit && commit->ptr);
        // The branch moves last, once the tree and the commit it needs have been written.
        ASSERT_TRUE(git::SetBranchToCommit(repo, krocore::utility::ImmutableString::CreateStatic("production"), commit));
    }
    git::Shutdown();
}

// --- ChangeWatch ---

namespace {

// Opening for reading and reading are not in the set, so a command that only looks at the hub
// leaves no event.
const uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                          IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;

// One event may carry several bits, and their names are joined with ", ". Bits outside the table,
// such as IN_ISDIR, add nothing.
std::string Describe(uint32_t mask) {
    std::string what;
    const std::pair<uint32_t, const char*> names[] = {
        {IN_CREATE, "made"},       {IN_DELETE, "removed"},       {IN_MODIFY, "written"},
        {IN_ATTRIB, "attributes"}, {IN_MOVED_FROM, "moved away"}, {IN_MOVED_TO, "moved here"},
        {IN_CLOSE_WRITE, "closed after writing"}, {IN_DELETE_SELF, "folder removed"}, {IN_MOVE_SELF, "folder moved"}};
    for (const auto& [bit, name] : names)
        if (mask & bit) what += std::string(what.empty() ? "" : ", ") + name;
    return what;
}

}  // namespace

ChangeWatch::ChangeWatch(const fs::path& root) {
    // IN_NONBLOCK lets Changes stop at an empty queue instead of hanging; IN_CLOEXEC keeps the
    // descriptor out of programs the tests start.
    mFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (mFd < 0) throw std::runtime_error("inotify_init1 failed");
    std::vector<fs::path> folders{root};
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_directory() && !entry.is_symlink()) folders.push_back(entry.path());
    // An inotify watch covers one folder and not those below it, hence one per folder. Events
    // carry only the watch number, which mFolders turns back into a path.
    for (const fs::path& folder : folders) {
        const int wd = inotify_add_watch(mFd, folder.c_str(), kChanges | IN_DONT_FOLLOW);
        if (wd < 0) throw std::runtime_error("inotify_add_watch failed for " + folder.string());
        mFolders[wd] = folder;
    }
}

ChangeWatch::~ChangeWatch() {
    // Closing the descriptor also drops its watches.
    if (mFd >= 0) close(mFd);
}

std::vector<std::string> ChangeWatch::Changes() {
    std::vector<std::string> changes;
    // The kernel writes whole inotify_event records here, so the buffer needs their alignment.
    // 8192 bytes hold many events even with the longest file names.
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t got = read(mFd, buffer, sizeof buffer);
        if (got <= 0) break;
        for (char* at = buffer; at < buffer + got;) {
            const inotify_event* event = reinterpret_cast<const inotify_event*>(at);
            // The kernel also sends events nobody asked for, such as IN_IGNORED when a watched
            // folder goes; these are left out. An event about the watched folder itself has no
            // name, so its line reads like "/hub/: attributes".
            if (event->mask & kChanges)
                changes.push_back((mFolders[event->wd] / (event->len ? event->name : "")).string() + ": " +
                                  Describe(event->mask));
            // Records vary in size: len counts the name with its padding and is 0 without one.
            at += sizeof(inotify_event) + event->len;
        }
    }
    return changes;
}

// Events read here are gone from the queue, so a later Changes call does not list them.
bool ChangeWatch::WaitForEntry(const std::string& name, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        // Worked out anew on each pass, so unrelated events cannot stretch the limit. Less than a
        // millisecond left rounds down to 0 and ends the wait.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd p{mFd, POLLIN, 0};
        // A timeout and an interrupted poll both go back to the check above, which decides whether
        // time is left.
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        const ssize_t got = read(mFd, buffer, sizeof buffer);
        for (char* at = buffer; got > 0 && at < buffer + got;) {
            const inotify_event* event = reinterpret_cast<const inotify_event*>(at);
            // IN_MOVED_TO counts too, since a file written under a temporary name and renamed
            // never shows up as created under its final one. The name is compared without its
            // folder.
            if ((event->mask & (IN_CREATE | IN_MOVED_TO)) && event->len && name == event->name) return true;
            at += sizeof(inotify_event) + event->len;
        }
    }
}

}  // namespace hubtool
