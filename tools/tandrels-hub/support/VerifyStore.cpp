/*
 * Checks one project's git store from the bottom up and prints what it finds as it goes. The
 * object table is checked first, then each object that the references and HEAD lead to, and last
 * the properties of the commits at HEAD and production. One Verification object goes through all
 * these steps, and its problem count decides between status 0 and 1. A store with an unfinished
 * write is checked as a rolled-back copy, so the folder must be chosen before the other steps run.
 * A stop request ends the check with the stop's own status and no verdict.
 */
#include "VerifyStore.h"

#include <set>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/HubGit.h"
#include "krocore/filesupport/NativeEntry.h"
#include "krocore/filesupport/ScratchFolder.h"
#include "krocore/process/StopRequest.h"
#include "projectfolder/Layout.h"
#include "projectfolder/RecoveryMarks.h"
#include "ProjectStore.h"
#include "common/Texts.h"
#include "common/SalvageMarks.h"
#include "krocore/filesupport/Dir.h"
#include "krostorage/Git.h"

namespace fs = std::filesystem;

namespace hub {

namespace pf = projectfolder;

namespace {

using krostorage::git::RepoPtr;
using krostorage::git::Wrap;

// Shared by all steps of one check: it prints findings, counts problems and remembers which
// objects were walked.
class Verification {
public:
    explicit Verification(std::ostream& out) : mOut(out) {}

    // Adds nothing to the problem count. Unlike Problem it prints the text as given, so paths and
    // project names go through ConsoleText before they get here.
    void Found(const std::string& text) { mOut << text << "\n"; }
    // SQLite's report holds one problem a line: each is a line of its own here.
    void Problem(const std::string& text) {
        size_t start = 0;
        // For "a\n\nb\n" this prints and counts "a" and "b", two problems from one call. After the
        // final line end start equals the size, which substr still accepts, and the empty rest is
        // skipped.
        for (size_t end = text.find('\n'); start <= text.size(); end = text.find('\n', start)) {
            const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            // An empty first line still counts, so a problem reported without any text cannot
            // leave the store "clean".
            if (!line.empty() || start == 0) {
                ++mProblems;
                mOut << "problem: " << ConsoleText(line) << "\n";
            }
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    // The store's pages are damaged: what the user can do about it.
    void PagesDamaged() { mPagesDamaged = true; }
    bool ArePagesDamaged() const { return mPagesDamaged; }
    int Problems() const { return mProblems; }

    // Every object below `start`, each read (and so hash-checked and parsed) once.
    void Walk(const RepoPtr& repo, const git_oid& start, const std::string& from) {
        // An explicit stack instead of recursion, so a long history does not deepen the call
        // stack.
        std::vector<git_oid> pending{start};
        while (!pending.empty() && krocore::process::StopStatus() == 0) {
            const git_oid id = pending.back();
            pending.pop_back();
            // The set outlives a single walk. Two references to one commit with one tree and three
            // blobs give 5 reachable objects, not 10, and a missing object is reported once, under
            // the first name that led to it.
            if (!mSeen.insert(HexId(id)).second) continue;
            Wrap<git_object> object;
            const int rc = git_object_lookup(&object.ptr, repo->ptr, &id, GIT_OBJECT_ANY);
            // Missing and unreadable are told apart in the report, but neither ends the walk: the
            // remaining pending objects are still checked.
            if (rc == GIT_ENOTFOUND) {
                Problem("object " + HexId(id) + ", reachable from " + from + ", is missing");
                continue;
            }
            if (rc != 0) {
                Problem("object " + HexId(id) + ", reachable from " + from + ", cannot be read: " + LastErrorText());
                continue;
            }
            ++mReachable;
            AddChildren(object.ptr, pending);
        }
    }
    size_t Reachable() const { return mReachable; }
    // A salvaged store's history ends at these commits.
    void EndHistoryAt(const std::set<std::string>& shallow) { mShallow = shallow; }

private:
    void AddChildren(git_object* object, std::vector<git_oid>& pending) const {
        switch (git_object_type(object)) {
            case GIT_OBJECT_COMMIT: {
                git_commit* commit = reinterpret_cast<git_commit*>(object);
                pending.push_back(*git_commit_tree_id(commit));
                // The tree is already pending at this point, so the files of a commit where
                // history ends are checked while its parents, which a salvage may not have kept,
                // are not looked for.
                if (mShallow.count(HexId(*git_object_id(object)))) break;
                for (unsigned i = 0; i < git_commit_parentcount(commit); ++i)
                    pending.push_back(*git_commit_parent_id(commit, i));
                break;
            }
            case GIT_OBJECT_TREE: {
                git_tree* tree = reinterpret_cast<git_tree*>(object);
                for (size_t i = 0; i < git_tree_entrycount(tree); ++i) {
                    const git_tree_entry* entry = git_tree_entry_byindex(tree, i);
                    // A submodule's commit lives in another repository.
                    if (git_tree_entry_type(entry) != GIT_OBJECT_COMMIT) pending.push_back(*git_tree_entry_id(entry));
                }
                break;
            }
            // The target can be any kind of object, another tag included; the walk finds out when
            // it looks it up.
            case GIT_OBJECT_TAG: pending.push_back(*git_tag_target_id(reinterpret_cast<git_tag*>(object))); break;
            default: break;
        }
    }

    std::ostream& mOut;
    // Counts printed lines, not calls to Problem.
    int mProblems = 0;
    bool mPagesDamaged = false;
    // Hex ids taken up by any walk, including those that turned out missing or unreadable, so it
    // can hold more than mReachable counts.
    std::set<std::string> mSeen;
    // Must be filled before the first walk: a commit already in mSeen is not expanded a second
    // time.
    std::set<std::string> mShallow;
    size_t mReachable = 0;
};

// Runs before the repository is opened, so damage in the table is reported even when that opening
// fails.
void CheckTable(const fs::path& gitFolder, Verification& check) {
    const krostorage::git::ObjectTableCheck table =
        krostorage::git::CheckObjectTable(krocore::filesupport::Dir(gitFolder), kLookBusyMilliseconds);
    if (table.locked) check.Problem("store is locked by another process");
    for (const std::string& problem : table.problems) check.Problem(problem);
    // A lock held by another process is a problem but no sign of damage, so it must not lead to
    // the advice to salvage.
    if (!table.locked && !table.problems.empty()) check.PagesDamaged();
    if (table.complete)
        check.Found("object table: " + std::to_string(table.rows) + " rows read" +
                    (table.problems.empty() ? "; integrity, ids and sizes all match" : ""));
}

// Every reference, symbolic ones by what they lead to.
std::vector<std::pair<std::string, git_oid>> References(const RepoPtr& repo, Verification& check) {
    std::vector<std::pair<std::string, git_oid>> found;
    Wrap<git_reference_iterator> iterator;
    if (git_reference_iterator_new(&iterator.ptr, repo->ptr) != 0) {
        check.Problem("the references cannot be listed: " + LastErrorText());
        return found;
    }
    for (;;) {
        Wrap<git_reference> ref;
        // GIT_ITEROVER is the normal end. Any other failure is reported, and the references found
        // so far are still returned and walked.
        const int rc = git_reference_next(&ref.ptr, iterator.ptr);
        if (rc == GIT_ITEROVER) break;
        if (rc != 0) {
            check.Problem("the references cannot be listed: " + LastErrorText());
            break;
        }
        git_oid id;
        const char* name = git_reference_name(ref.ptr);
        // A reference that leads nowhere is a problem and stays out of the list, so Walk starts
        // only from ids that were resolved.
        if (git_reference_name_to_id(&id, repo->ptr, name) == 0)
            found.emplace_back(name, id);
        else
            check.Problem(std::string(name) + " does not resolve: " + LastErrorText());
    }
    return found;
}

// Goes beyond the walk: the object must also be a commit whose properties can be decoded. `what`
// is only the label in the messages.
void CheckNamed(const RepoPtr& repo, const char* refName, const std::string& what, Verification& check) {
    git_oid id;
    if (git_reference_name_to_id(&id, repo->ptr, refName) != 0) {
        check.Problem(what + " does not resolve: " + LastErrorText());
        return;
    }
    std::string name, problem;
    int64_t time = 0;
    if (!ReadCommitProperties(repo, id, what, name, time, problem)) {
        check.Problem(problem);
        return;
    }
    check.Found(what + ": " + HexId(id) + ", properties decode, name \"" + ConsoleText(name) + "\", modified " +
                IsoUtc(time));
}

// The folder to check: the store itself, or, when a killed writer left it a
// rollback journal that only a writer may play back, a copy rolled back in a
// private folder (the store and its journal stay byte for byte).
bool FolderToCheck(const fs::path& gitFolder, std::optional<krocore::filesupport::ScratchFolder>& scratch,
                   fs::path& checked, Verification& check) {
    RepoPtr probe;
    std::string error;
    // Only an unfinished write calls for a copy. Any other failure to open is passed over here,
    // because VerifyStore opens the chosen folder again and reports it then.
    if (krostorage::git::OpenRepositoryReadOnly(krocore::filesupport::Dir(gitFolder), kLookBusyMilliseconds, probe,
                                                error) != krostorage::git::ReadOnlyOpen::kUnfinishedWrite) {
        checked = gitFolder;
        return true;
    }
    check.Found("the store holds an interrupted write that will be rolled back the next time it is opened for "
                "writing; checking a copy rolled back in a private folder");
    // Made only now: a store with nothing to roll back needs no temporary folder.
    try {
        // Built in the caller's optional, because the copy has to outlast this function and serve
        // all later steps.
        scratch.emplace("tandrels-verify-");
    } catch (const std::exception& e) {
        check.Problem(std::string("no private folder for the copy: ") + e.what());
        return false;
    }
    const fs::path copy = scratch->Path() / "rolled-back";
    if (!krostorage::git::RollBackCopy(krocore::filesupport::Dir(gitFolder), copy, error)) {
        check.Problem(error);
        return false;
    }
    checked = copy;
    return true;
}

}  // namespace

int VerifyStore(const fs::path& projectDir, std::ostream& out) {
    Verification check(out);
    const fs::path storeFolder = projectDir / pf::kGit;
    check.Found("store: " + ConsoleText(storeFolder.string()));
    // Declared outside the block that holds the repository, so the repository is released before
    // the private folder goes.
    std::optional<krocore::filesupport::ScratchFolder> scratch;
    fs::path gitFolder;
    if (krocore::filesupport::KindOfEntry(storeFolder) == krocore::filesupport::EntryKind::kNone) {
        check.Problem("no git folder");
    } else if (FolderToCheck(storeFolder, scratch, gitFolder, check)) {
        CheckTable(gitFolder, check);
        RepoPtr repo;
        std::string error;
        if (krostorage::git::OpenRepositoryReadOnly(krocore::filesupport::Dir(gitFolder), kLookBusyMilliseconds, repo,
                                                    error) != krostorage::git::ReadOnlyOpen::kOpened) {
            check.Problem("the store cannot be opened: " + error);
        } else {
            // Read before any walk, since the marks say where a salvaged history ends; without
            // them its absent parents would be reported as missing.
            const SalvageMarks marks = ReadSalvageMarks(gitFolder);
            if (!marks.problem.empty()) check.Problem(marks.problem);
            for (const std::string& line : SalvageInformation(marks, repo)) check.Found(line);
            check.EndHistoryAt(marks.shallow);
            const auto refs = References(repo, check);
            for (const auto& [name, id] : refs) check.Walk(repo, id, name);
            git_oid head;
            // A detached HEAD leads to objects no reference may reach.
            if (git_reference_name_to_id(&head, repo->ptr, "HEAD") == 0) check.Walk(repo, head, "HEAD");
            // A walk cut short counts nothing.
            if (krocore::process::StopStatus() != 0) return krocore::process::StopStatus();
            check.Found("reachable: " + std::to_string(check.Reachable()) + " objects from " +
                        std::to_string(refs.size()) + " reference(s)");
            CheckNamed(repo, "HEAD", "HEAD", check);
            // Checked apart from HEAD, which may name another branch or a bare commit.
            const std::string production = std::string("refs/heads/") + pf::kProductionBranch;
            CheckNamed(repo, production.c_str(), pf::kProductionBranch, check);
        }
    }
    // Only a whole check may say "clean".
    if (krocore::process::StopStatus() != 0) return krocore::process::StopStatus();
    if (check.Problems() == 0) {
        out << "clean\n";
        return 0;
    }
    out << check.Problems() << " problem(s)\n";
    if (check.ArePagesDamaged())
        out << "the store is damaged: tandrels-hub salvage rebuilds it from what survives, then the recovery tool "
               "recovers the project\n";
    // Always 1, whatever the count, because RunVerify takes a status above 1 for a stop.
    return 1;
}

}  // namespace hub
