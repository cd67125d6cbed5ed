// Every change to a project folder is a plan of named steps that one engine
// applies, each made durable before the next one starts, so that whatever a
// kill or a power cut leaves is a state the next run of any command can tell
// (Classify) and go on from. A step is a value: what it does, the words the
// console shows for it, what its failure means for the walk over the hub, and
// the steps that undo what it counted on when it fails. `--dry-run` prints
// the words and applies nothing.
#pragma once

#include <git2.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "krocore/utility/Failure.h"
#include "krostorage/Git.h"

namespace projectfolder {

using krocore::Failure;
using krocore::FailureKind;

// Renames `from` to `to`, never replacing anything; one whose rename a kill
// cut short after a link, so that both names are the same file, is finished
// by dropping `from`. With `sync`, the folders of both names are synced.
struct Rename {
    std::filesystem::path from, to;
    bool sync = true;
};
// Removes the entry (never a folder); one already gone counts as done.
struct Remove {
    std::filesystem::path entry;
    bool sync = true;
};
// Writes `bytes` as the whole of `file` (scratch, sync, rename, and with
// `sync` the folder's sync), replacing what is there.
struct WriteWhole {
    std::filesystem::path file;
    std::string bytes;
    bool sync = true;
};
// Copies every byte of `from` (none when it is missing) to `to`, never
// replacing: a regular file already at `to` counts as the copy.
struct CopyNoReplace {
    std::filesystem::path from, to;
};
// Syncs a folder, making the renames and removals in it durable.
struct SyncFolder {
    std::filesystem::path folder;
};
// Writes and syncs the branch's new value beside the store
// (krostorage::git::BranchValuePath for this process), after checking the
// branch still holds `expected` and is not locked; the branch does not move.
struct WriteBranchValue {
    std::filesystem::path gitFolder;
    std::string branch;
    krostorage::git::BranchValue expected;
    git_oid target{};
};
// Moves the branch from `expected` to `target` through the two-step move.
// `target` must be in a store that is durable already.
struct MoveBranch {
    std::filesystem::path gitFolder;
    std::string branch;
    krostorage::git::BranchValue expected;
    git_oid target{};
};
// Finishes the move whose value file or lock is `left`, from `expected`. On
// failure what the move holds stays where it is, for a compensation or a
// person to deal with.
struct FinishBranchMove {
    std::filesystem::path gitFolder;
    std::string branch;
    std::filesystem::path left;
    krostorage::git::BranchValue expected;
};
// Drops a move that will not be finished: its value file, and the branch's
// lock when that holds `target` (the move took it and then failed).
struct DropBranchMove {
    std::filesystem::path gitFolder;
    std::string branch;
    std::filesystem::path value;
    git_oid target{};
};

// Writes git's shallow file with these commits (removes it when there are none).
struct WriteShallow {
    std::filesystem::path gitFolder;
    std::vector<git_oid> commits;
};

using Action = std::variant<Rename, Remove, WriteWhole, CopyNoReplace, SyncFolder, WriteBranchValue, MoveBranch,
                            FinishBranchMove, DropBranchMove, WriteShallow>;

// What a failed step means for the walk over the hub.
enum class OnFailure {
    kNextProject,  // this project is left for the next run; the walk goes on
    kEndWalk,      // the disk refuses writes (full, read-only): the walk ends
    kIgnore,       // nothing depends on it: the plan goes on
    kTell,         // the plan stops here, but what is done stands (a folder that keeps its old name)
};

struct Step {
    Action action;
    std::string text;  // "rename sync.sqlite3 to ...", the console's words
    OnFailure onFailure = OnFailure::kNextProject;
    // Applied in order when this step fails, to take back what earlier steps
    // did for it; one that fails ends the compensation, leaving the rest for
    // the next run to tell.
    std::vector<Step> compensation;
};

class Plan {
public:
    void Add(Step step) { mSteps.push_back(std::move(step)); }
    const std::vector<Step>& Steps() const { return mSteps; }
    bool Empty() const { return mSteps.empty(); }

private:
    std::vector<Step> mSteps;
};

struct Applied {
    size_t done = 0;                  // steps applied
    std::optional<Failure> failure;   // the step that failed, with its cause
    OnFailure meaning = OnFailure::kNextProject;  // the failed step's
    bool compensated = false;         // the failed step's compensation ran whole
    std::optional<Failure> compensationFailure;
    bool stopped = false;             // a stop was asked for before step `done` (not applied)
};

// Applies the steps in order, and a failed step's compensation. `announce`
// hears each step before it runs (the console's "rename ..." line);
// `stopAsked` is asked before every step, so that a stop always falls between
// two durable steps.
Applied ApplyPlan(const Plan& plan, const std::function<void(const Step&)>& announce,
                  const std::function<bool()>& stopAsked);

// The text of a step's action alone, for tests and the dry run's detail.
std::string Describe(const Action& action);

// --- The durable steps, made with their words ---

Step RenameStep(std::string text, std::filesystem::path from, std::filesystem::path to);
Step MoveBranchStep(std::string text, std::filesystem::path gitFolder, std::string branch,
                    krostorage::git::BranchValue expected, git_oid target);
Step FinishBranchMoveStep(std::string text, std::filesystem::path gitFolder, std::string branch,
                          std::filesystem::path left, krostorage::git::BranchValue expected);
Step RemoveStep(std::string text, std::filesystem::path entry);

// The refs of the repository in `gitFolder`, without its objects: enough to
// read and move a branch. A failure of kind kStore when there is no repository.
krocore::Result<krostorage::git::RepoPtr> OpenRefs(const std::filesystem::path& gitFolder);

}  // namespace projectfolder
