// Every change to a project folder is a plan of named steps that one engine
// applies, each made durable before the next one starts, so that whatever a
// kill or a power cut leaves is a state the next run of any command can tell
// (Classify) and go on from. A step says what it does in words the console
// shows; `--dry-run` prints the words and applies nothing.
#pragma once

#include <git2.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "krostorage/Git.h"

namespace projectfolder {

// A failure as a value: the step and the cause in the words of whoever
// refused (the system, SQLite, libgit2), with the entry it concerned.
struct Failure {
    std::string step;
    std::string cause;
};

struct Step {
    std::string text;                    // "rename sync.sqlite3 to ..."
    std::function<std::optional<std::string>()> apply;  // the cause when it fails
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
    bool stopped = false;             // a stop was asked for before step `done` (not applied)
};

// Applies the steps in order. `announce` hears each step before it runs
// (the console's "rename ..." line); `stopAsked` is asked before every step,
// so that a stop always falls between two durable steps.
Applied ApplyPlan(const Plan& plan, const std::function<void(const Step&)>& announce,
                  const std::function<bool()>& stopAsked);

// --- The durable steps ---

// Renames the entry `from` to `to` (never replacing anything) and syncs the
// folder `to` is in; one whose rename a kill cut short after a link, so that
// both names are the same file, is finished by dropping `from`.
Step RenameStep(std::string text, std::filesystem::path from, std::filesystem::path to);

// Moves refs/heads/`branch` of the repository in `gitFolder` from `expected`
// to `target` through the storage layer's two-step move (the value written and
// synced beside the store, then the lock, then the branch, its folder
// synced). `target` must be in a store that is durable already.
Step MoveBranchStep(std::string text, std::filesystem::path gitFolder, std::string branch,
                    krostorage::git::BranchValue expected, git_oid target);

// Finishes the move an earlier run left as the value file or lock `left`,
// from `expected`.
Step FinishBranchMoveStep(std::string text, std::filesystem::path gitFolder, std::string branch,
                          std::filesystem::path left, krostorage::git::BranchValue expected);

// Removes the entry (never a folder) and syncs its folder; an entry already
// gone counts as done.
Step RemoveStep(std::string text, std::filesystem::path entry);

// The refs of the repository in `gitFolder`, without its objects: enough to
// read and move a branch. Empty, with `error`, when there is no repository.
krostorage::git::RepoPtr OpenRefs(const std::filesystem::path& gitFolder, std::string& error);

}  // namespace projectfolder
