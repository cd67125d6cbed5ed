/*
 * Opens a project's store read-only and turns what it finds into a StoreLook. LookAtStore checks
 * the folder, the open, the branch lock, HEAD and the head's properties in that order, and returns
 * at the first step that bars the next one. A locked branch or a date before 1970 is noted without
 * ending the look, so a store can have both a name and problems. ReadCommitProperties does the
 * last step and serves for other commits too.
 */
#include "ProjectStore.h"


#include "common/HubGit.h"
#include "krocore/filesupport/NativeEntry.h"
#include "projectfolder/Layout.h"
#include "projectfolder/StoredSession.h"
#include "projectfolder/RecoveryMarks.h"
#include "common/SalvageMarks.h"
#include "krocore/filesupport/Dir.h"
#include "krostorage/Git.h"

namespace fs = std::filesystem;

namespace hub {

namespace pf = projectfolder;

// Long enough to ride out another process's commit, short enough that a
// store held locked is reported at once.
const int kLookBusyMilliseconds = 100;

namespace {

using krostorage::git::ReadOnlyOpen;
using krostorage::git::Wrap;

}  // namespace

bool ReadCommitProperties(const krostorage::git::RepoPtr& repo, const git_oid& id, const std::string& what,
                          std::string& name, int64_t& time, std::string& problem) {
    const krocore::Result<pf::CommitSession> read = pf::ReadCommitSession(repo, id, what);
    // On failure only `problem` is set, and on success only `name` and `time`; the caller's other
    // values stay as they were.
    if (!read) {
        problem = read.error().Text();
        return false;
    }
    const krocore::UTF8String whole = read->properties.name.ToUTF8String();  // a zero byte included
    name.assign(whole.data(), whole.size());
    time = read->time;
    return true;
}

StoreLook LookAtStore(const fs::path& projectDir) {
    StoreLook look;
    const fs::path gitFolder = projectDir / pf::kGit;
    // An entry of any kind counts as present here, even one that is not a folder; the open below
    // then decides what can be done with it.
    look.hasGitFolder = krocore::filesupport::KindOfEntry(gitFolder) != krocore::filesupport::EntryKind::kNone;
    if (!look.hasGitFolder) {
        look.problems.push_back("no git folder");
        return look;
    }
    std::string error;
    switch (krostorage::git::OpenRepositoryReadOnly(krocore::filesupport::Dir(gitFolder), kLookBusyMilliseconds,
                                                    look.repo, error)) {
        // The only case that goes on: the others return, because the code below uses look.repo.
        case ReadOnlyOpen::kOpened: break;
        case ReadOnlyOpen::kNoFolder: look.problems.push_back("no git folder"); return look;
        case ReadOnlyOpen::kLocked:
            // Kept as a flag besides the text, so a caller can tell a busy store from a damaged
            // one without comparing words.
            look.locked = true;
            look.problems.push_back("store is locked by another process");
            return look;
        case ReadOnlyOpen::kUnfinishedWrite:
            look.problems.push_back("store has an interrupted write that its next writer rolls back: " + error);
            return look;
        case ReadOnlyOpen::kFailed: look.problems.push_back(WithSalvageAdvice("store is damaged: " + error)); return look;
        // Not damage salvage could mend: an entry no command opens.
        case ReadOnlyOpen::kRefused: look.problems.push_back(error); return look;
    }
    // No return here: a lock on the branch bars moving it, while the head can still be read.
    if (krostorage::git::BranchIsLocked(look.repo, krocore::utility::ImmutableString::CreateStatic(pf::kProductionBranch)))
        look.problems.push_back("refs/heads/production.lock is there, so production cannot move: a writer holds it, "
                                "or one was killed holding it");
    git_oid head;
    if (git_reference_name_to_id(&head, look.repo->ptr, "HEAD") != 0) {
        // libgit2 keeps just the latest error of a thread, so its text is fetched before any other
        // call.
        look.problems.push_back("HEAD does not resolve: " + LastErrorText());
        return look;
    }
    std::string name, problem;
    int64_t time = 0;
    // The results go to locals first, so that look.name and look.modified stay empty when the read
    // fails.
    if (!ReadCommitProperties(look.repo, head, "HEAD", name, time, problem)) {
        look.problems.push_back(WithSalvageAdvice(problem));
        return look;
    }
    look.name = name;
    look.modified = time;
    // The tool shows the last-modified time in local time, which it cannot
    // make for a time before 1970.
    if (time < 0) look.problems.push_back("last modified before 1970, which the tool cannot show");
    return look;
}

}  // namespace hub
