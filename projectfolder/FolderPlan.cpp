/*
 * Carries out a plan for a project folder: its steps run in order, and the first failure that
 * counts ends the run after that step's own compensation. Each step's action is dispatched by type
 * to an Apply overload, which hands failures back as values; the overloads that call throwing file
 * code catch its exceptions. Branch steps share one opened repository, kept in ApplyPlan and let
 * go after a move, whether or not it succeeded. The rest describes actions in words and builds
 * common steps.
 */
#include "projectfolder/FolderPlan.h"

#include <utility>


#include "krocore/config/Config.h"
#include "krocore/filesupport/AtomicFile.h"
#include "krocore/filesupport/NativeEntry.h"
#include "krocore/filesupport/NativeFile.h"
#include "krocore/utility/ImmutableString.h"
#include "krostorage/GitReport.h"
#include "krostorage/ShallowFile.h"

namespace fs = std::filesystem;

namespace projectfolder {

namespace kf = krocore::filesupport;
using krocore::Done;
using krocore::Fail;
using kf::EntryKind;
using kf::KindOfEntry;

namespace {

std::string Name(const fs::path& entry) { return entry.filename().u8string(); }

Done SystemFailure(int error, const fs::path& entry) {
    return Fail(FailureKind::kFile, kf::ErrorText(error), Name(entry));
}

// Never replaces an entry at the new name. When both names already lead to the same entry, only
// the old name is left to remove, so a plan run again after a cut completes the rename.
Done Apply(const Rename& step) {
    if (kf::IsSameEntry(step.from, step.to)) {
        // A rename by link and unlink, cut short between the two.
        if (const int rc = kf::RemoveEntry(step.from)) return SystemFailure(rc, step.from);
    } else if (const int rc = kf::RenameNoReplace(step.from, step.to)) {
        return Fail(FailureKind::kFile, kf::ErrorText(rc), Name(step.from) + " to " + Name(step.to));
    }
    // The folder that gained the name is synced before the one that lost it; a rename within one
    // folder needs a single sync.
    if (step.sync) {
        kf::SyncFolder(step.to.parent_path());
        if (step.from.parent_path() != step.to.parent_path()) kf::SyncFolder(step.from.parent_path());
    }
    return {};
}

Done Apply(const Remove& step) {
    // An entry already gone counts as removed, so the step can be repeated.
    if (KindOfEntry(step.entry) == EntryKind::kNone) return {};
    if (const int rc = kf::RemoveEntry(step.entry)) return SystemFailure(rc, step.entry);
    if (step.sync) kf::SyncFolder(step.entry.parent_path());
    return {};
}

Done Apply(const WriteWhole& step) {
    try {
        kf::AtomicFile out(step.file);
        out.Write(step.bytes.data(), step.bytes.size());
        out.Commit(step.sync);
        return {};
    } catch (const krocore::config::kro_exception& e) {
        return Fail(FailureKind::kFile, e.Reason(), Name(step.file));
    }
}

// A regular file already at the target is left as it is and counts as success; any other kind of
// entry there fails the step.
Done Apply(const CopyNoReplace& step) {
    const EntryKind there = KindOfEntry(step.to);
    if (there == EntryKind::kRegular) return {};
    if (there != EntryKind::kNone) return Fail(FailureKind::kFile, "not a regular file", Name(step.to));
    // Opened in a try of its own, so that a failure to open names the source, while one during the
    // copy or the commit names the target.
    kf::NativeFile source;
    try {
        // A missing source gives an empty copy, as a missing file reads empty.
        if (KindOfEntry(step.from) != EntryKind::kNone) source = kf::NativeFile::OpenForReading(step.from);
    } catch (const krocore::config::kro_exception& e) {
        return Fail(FailureKind::kFile, e.Reason(), Name(step.from));
    }
    try {
        kf::AtomicFile out(step.to);
        if (source.IsOpen()) out.CopyFrom(source);
        // Another process may have made the same copy at the same moment.
        if (out.CommitNoReplace() || KindOfEntry(step.to) == EntryKind::kRegular) return {};
        // Reached when the commit found the name taken and what is there now is not a regular
        // file.
        return Fail(FailureKind::kFile, "taken meanwhile", Name(step.to));
    } catch (const krocore::config::kro_exception& e) {
        return Fail(FailureKind::kFile, e.Reason(), Name(step.to));
    }
}

Done Apply(const SyncFolder& step) {
    kf::SyncFolder(step.folder);
    return {};
}

krocore::utility::ImmutableString BranchName(const std::string& branch) {
    return krocore::utility::ImmutableString::CreateDynamic(branch.data(), branch.size());
}

// The storage layer's move keeps its failure as text; it becomes a value here,
// right after the call.
tl::unexpected<Failure> MoveFailure(const krostorage::git::PendingBranchMove& move) {
    return Fail(FailureKind::kBranch, move.Failure());
}

// The refs a plan's branch steps share: opening a repository costs more
// than a branch step itself, and one plan moves one branch. Let go once the
// move is done, before a later step may rename the folder they are in.
struct OpenedRefs {
    // The folder that refs was opened from; it has a meaning only while refs is set.
    fs::path gitFolder;
    krostorage::git::RepoPtr refs;
};
Done WithRefs(OpenedRefs& opened, const fs::path& gitFolder,
              const std::function<Done(const krostorage::git::RepoPtr&)>& use) {
    // Reopens only for the first branch step, after a release, or for another folder. A failed
    // opening returns before the assignment, so opened keeps what it had.
    if (!opened.refs || opened.gitFolder != gitFolder) {
        const krocore::Result<krostorage::git::RepoPtr> refs = OpenRefs(gitFolder);
        if (!refs) return tl::unexpected(refs.error());
        opened = OpenedRefs{gitFolder, *refs};
    }
    return use(opened.refs);
}

// Stops after Prepare, leaving "production" or whichever branch it is unmoved. The refs stay open
// afterwards, ready for the step that finishes the move.
Done Apply(const WriteBranchValue& step, OpenedRefs& opened) {
    return WithRefs(opened, step.gitFolder, [&](const krostorage::git::RepoPtr& refs) -> Done {
        krostorage::git::PendingBranchMove move;
        if (!move.Prepare(refs, BranchName(step.branch), step.target, step.expected)) return MoveFailure(move);
        move.Keep();  // the value stays for the step that finishes the move
        return {};
    });
}

Done Apply(const MoveBranch& step, OpenedRefs& opened) {
    return WithRefs(opened, step.gitFolder, [&](const krostorage::git::RepoPtr& refs) -> Done {
        krostorage::git::PendingBranchMove move;
        // Commit runs only if Prepare succeeded, and the failure is read while the move object
        // still exists.
        if (move.Prepare(refs, BranchName(step.branch), step.target, step.expected) && move.Commit()) return {};
        return MoveFailure(move);
    });
}

// Takes up the value file or lock an earlier run left at step.left, where MoveBranch would prepare
// a new one.
Done Apply(const FinishBranchMove& step, OpenedRefs& opened) {
    return WithRefs(opened, step.gitFolder, [&](const krostorage::git::RepoPtr& refs) -> Done {
        krostorage::git::PendingBranchMove move;
        if (move.Resume(refs, BranchName(step.branch), step.left, step.expected) && move.Commit()) return {};
        // Dropped, the move would remove what it holds: that is for the
        // compensation, or stays for a person to look at.
        move.Keep();
        return MoveFailure(move);
    });
}

// Takes back a move that was prepared but not finished: first the value file, then the lock.
// Either may be missing already, which is no failure.
Done Apply(const DropBranchMove& step) {
    if (const int rc = KindOfEntry(step.value) == EntryKind::kNone ? 0 : kf::RemoveEntry(step.value))
        return SystemFailure(rc, step.value);
    const fs::path lock = krostorage::git::BranchLockPath(step.gitFolder, step.branch.c_str());
    git_oid held;
    // The lock goes only if it can be read and names this step's target; a lock naming another
    // commit belongs to some other move and stays.
    if (krostorage::git::ReadBranchValueFile(lock, held) && git_oid_equal(&held, &step.target))
        if (const int rc = kf::RemoveEntry(lock)) return SystemFailure(rc, lock);
    return {};
}

Done Apply(const WriteShallow& step) {
    try {
        krostorage::git::WriteShallowFile(step.gitFolder, step.commits);
        return {};
    } catch (const std::exception& e) {
        return Fail(FailureKind::kFile, e.what(), "git/shallow");
    }
}

// Each action applied; the branch steps with the plan's refs.
struct Applier {
    // A reference to ApplyPlan's own state, so that letting go here closes the repository for the
    // steps that follow.
    OpenedRefs& opened;
    Done operator()(const WriteBranchValue& step) const { return Apply(step, opened); }
    Done operator()(const MoveBranch& step) const { return LetGoAfter(Apply(step, opened)); }
    Done operator()(const FinishBranchMove& step) const { return LetGoAfter(Apply(step, opened)); }
    // The argument is evaluated before this body runs, so the step has ended and its pending move
    // is destroyed before the refs are released.
    Done LetGoAfter(Done done) const {
        opened = OpenedRefs{};
        return done;
    }
    // Takes the actions without an overload above, DropBranchMove among them, since a non-template
    // match is preferred. Those steps neither use nor release the shared refs.
    template <class Other>
    Done operator()(const Other& step) const {
        return Apply(step);
    }
};

Done ApplyStep(const Step& step, OpenedRefs& opened) {
    Done done = std::visit(Applier{opened}, step.action);
    // A failure that already names its step keeps that name; otherwise it gets the step's text.
    if (!done && done.error().step.empty()) done.error().step = step.text;
    return done;
}

}  // namespace

// Earlier steps are not undone when a later one fails. With three steps of which the third fails,
// done is 2 and only the third's compensation runs.
Applied ApplyPlan(const Plan& plan, const std::function<void(const Step&)>& announce,
                  const std::function<bool()>& stopAsked) {
    Applied applied;
    OpenedRefs opened;
    for (const Step& step : plan.Steps()) {
        // Asked between steps only, so a stop never interrupts a step or its compensation.
        if (stopAsked && stopAsked()) {
            applied.stopped = true;
            return applied;
        }
        if (announce) announce(step);
        Done done = ApplyStep(step, opened);
        // An ignored failure becomes a success: the step is counted in done, its compensation is
        // not run and nothing of it is reported.
        if (!done && step.onFailure == OnFailure::kIgnore) done = {};
        if (!done) {
            applied.failure = std::move(done.error());
            applied.meaning = step.onFailure;
            // Holds until a compensation step fails, so it is also true when the step has no
            // compensation at all.
            applied.compensated = true;
            for (const Step& undo : step.compensation) {
                Done undone = ApplyStep(undo, opened);
                // The first undo failure that is not ignored ends the compensation, leaving the
                // remaining undo steps unrun; it is reported beside the original failure.
                if (!undone && undo.onFailure != OnFailure::kIgnore) {
                    applied.compensated = false;
                    applied.compensationFailure = std::move(undone.error());
                    break;
                }
            }
            return applied;
        }
        ++applied.done;
    }
    return applied;
}

// There is no catch-all overload, so a new kind of action does not compile until it has its words
// here.
std::string Describe(const Action& action) {
    struct Words {
        std::string operator()(const Rename& a) const { return "rename " + a.from.u8string() + " to " + a.to.u8string(); }
        std::string operator()(const Remove& a) const { return "remove " + a.entry.u8string(); }
        // Gives the size in place of the content: 12 bytes for a file "a" read "write a (12
        // bytes)".
        std::string operator()(const WriteWhole& a) const {
            return "write " + a.file.u8string() + " (" + std::to_string(a.bytes.size()) + " bytes)";
        }
        std::string operator()(const CopyNoReplace& a) const {
            return "copy " + a.from.u8string() + " to " + a.to.u8string();
        }
        std::string operator()(const SyncFolder& a) const { return "sync " + a.folder.u8string(); }
        std::string operator()(const WriteBranchValue& a) const { return "write the new value of " + a.branch; }
        std::string operator()(const MoveBranch& a) const { return "move " + a.branch; }
        std::string operator()(const FinishBranchMove& a) const {
            return "finish moving " + a.branch + " from " + a.left.u8string();
        }
        std::string operator()(const DropBranchMove& a) const { return "drop the move of " + a.branch; }
        std::string operator()(const WriteShallow& a) const {
            return "write git/shallow (" + std::to_string(a.commits.size()) + " commit(s))";
        }
    };
    return std::visit(Words{}, action);
}

// Like the builders below, marks a failure as kNextProject and leaves the action's fields not
// named here, such as sync, at their defaults.
Step RenameStep(std::string text, fs::path from, fs::path to) {
    return {Rename{std::move(from), std::move(to)}, std::move(text), OnFailure::kNextProject, {}};
}

Step MoveBranchStep(std::string text, fs::path gitFolder, std::string branch, krostorage::git::BranchValue expected,
                    git_oid target) {
    return {MoveBranch{std::move(gitFolder), std::move(branch), expected, target}, std::move(text),
            OnFailure::kNextProject, {}};
}

Step FinishBranchMoveStep(std::string text, fs::path gitFolder, std::string branch, fs::path left,
                          krostorage::git::BranchValue expected) {
    return {FinishBranchMove{std::move(gitFolder), std::move(branch), std::move(left), expected}, std::move(text),
            OnFailure::kNextProject, {}};
}

Step RemoveStep(std::string text, fs::path entry) {
    return {Remove{std::move(entry)}, std::move(text), OnFailure::kNextProject, {}};
}

// Turns a null repository and its error text into a kStore failure, so a result that holds a value
// holds a usable pointer.
krocore::Result<krostorage::git::RepoPtr> OpenRefs(const fs::path& gitFolder) {
    std::string error;
    krostorage::git::RepoPtr repo = krostorage::git::OpenRefsOnly(gitFolder, error);
    if (!repo) return Fail(FailureKind::kStore, error);
    return repo;
}

}  // namespace projectfolder
