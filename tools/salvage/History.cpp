#include "History.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "SalvageTexts.h"

namespace salvage {

namespace {

using krostorage::git::Wrap;

std::string Key(const git_oid& id) { return std::string(reinterpret_cast<const char*>(id.id), GIT_OID_RAWSZ); }

class Wholeness {
public:
    Wholeness(const NewStore& store) : mStore(store) {}

    // 1 whole, 0 not, -1 a kept object could not be read.
    int TreeIsWhole(const git_oid& root) {
        // Trees are shared between commits: each is judged once.
        const auto known = mTrees.find(Key(root));
        if (known != mTrees.end()) return known->second;
        std::vector<std::pair<git_oid, bool>> stack{{root, false}};  // (tree, children done)
        while (!stack.empty()) {
            auto [id, childrenDone] = stack.back();
            const std::string key = Key(id);
            if (mTrees.count(key)) {
                stack.pop_back();
                continue;
            }
            if (!mStore.Kept().count(key)) {
                mTrees[key] = 0;
                stack.pop_back();
                continue;
            }
            Wrap<git_tree> tree;
            if (git_tree_lookup(&tree.ptr, mStore.Repo()->ptr, &id) != 0) return -1;
            const size_t count = git_tree_entrycount(tree.ptr);
            if (!childrenDone) {
                stack.back().second = true;
                for (size_t i = 0; i < count; ++i) {
                    const git_tree_entry* entry = git_tree_entry_byindex(tree.ptr, i);
                    if (git_tree_entry_type(entry) == GIT_OBJECT_TREE && !mTrees.count(Key(*git_tree_entry_id(entry))))
                        stack.push_back({*git_tree_entry_id(entry), false});
                }
                continue;
            }
            bool whole = true;
            for (size_t i = 0; i < count && whole; ++i) {
                const git_tree_entry* entry = git_tree_entry_byindex(tree.ptr, i);
                const std::string child = Key(*git_tree_entry_id(entry));
                switch (git_tree_entry_type(entry)) {
                    case GIT_OBJECT_TREE: whole = mTrees[child] == 1; break;
                    case GIT_OBJECT_BLOB: whole = mStore.Kept().count(child) > 0; break;
                    default: break;  // a submodule's commit lives elsewhere
                }
            }
            mTrees[key] = whole ? 1 : 0;
            stack.pop_back();
        }
        return mTrees[Key(root)];
    }

    // 1 whole, 0 not (or not kept), -1 unreadable; `commit` set when kept.
    int CommitIsWhole(const git_oid& id, Wrap<git_commit>& commit) {
        if (!mStore.Kept().count(Key(id))) return 0;
        if (git_commit_lookup(&commit.ptr, mStore.Repo()->ptr, &id) != 0) return -1;
        return TreeIsWhole(*git_commit_tree_id(commit.ptr));
    }
    int CommitIsWhole(const git_oid& id) {
        const auto known = mCommits.find(Key(id));
        if (known != mCommits.end()) return known->second;
        Wrap<git_commit> commit;
        const int whole = CommitIsWhole(id, commit);
        if (whole >= 0) mCommits[Key(id)] = whole;
        return whole;
    }

private:
    const NewStore& mStore;
    std::unordered_map<std::string, int> mTrees;
    std::unordered_map<std::string, int> mCommits;
};

// First-parent walk back from the old value; stops where a commit is lost.
int WalkBack(Wholeness& wholeness, const git_oid& start, HistoryPlan& plan) {
    git_oid id = start;
    for (;;) {
        Wrap<git_commit> commit;
        const int whole = wholeness.CommitIsWhole(id, commit);
        if (whole < 0) return -1;
        if (whole == 1) {
            plan.newValue = id;
            plan.fromWalk = true;
            plan.newTime = git_commit_time(commit.ptr);
            return 0;
        }
        if (!commit.ptr || git_commit_parentcount(commit.ptr) == 0) return 0;
        ++plan.skipped;
        id = *git_commit_parent_id(commit.ptr, 0);
    }
}

// The whole commit with the latest commit time (the smallest id of a tie).
int LatestWhole(const NewStore& store, Wholeness& wholeness, HistoryPlan& plan) {
    for (const git_oid& id : store.Commits()) {
        Wrap<git_commit> commit;
        const int whole = wholeness.CommitIsWhole(id, commit);
        if (whole < 0) return -1;
        if (whole == 0) continue;
        const int64_t time = git_commit_time(commit.ptr);
        if (!plan.newValue || time > plan.newTime || (time == plan.newTime && git_oid_cmp(&id, &*plan.newValue) < 0)) {
            plan.newValue = id;
            plan.newTime = time;
        }
    }
    return 0;
}

// Every commit reachable from the new value; one whose parents are not all
// whole ends the history there, as git's shallow file says.
int MarkShallow(const NewStore& store, Wholeness& wholeness, HistoryPlan& plan) {
    std::vector<git_oid> pending{*plan.newValue};
    std::unordered_set<std::string> seen{Key(*plan.newValue)};
    while (!pending.empty()) {
        const git_oid id = pending.back();
        pending.pop_back();
        ++plan.historyCommits;
        Wrap<git_commit> commit;
        if (git_commit_lookup(&commit.ptr, store.Repo()->ptr, &id) != 0) return -1;
        std::vector<git_oid> parents;
        bool allWhole = true;
        for (unsigned i = 0; i < git_commit_parentcount(commit.ptr); ++i) {
            const git_oid parent = *git_commit_parent_id(commit.ptr, i);
            const int whole = wholeness.CommitIsWhole(parent);
            if (whole < 0) return -1;
            if (whole == 0) allWhole = false;
            parents.push_back(parent);
        }
        if (!allWhole) {
            plan.shallow.push_back(id);
            continue;
        }
        for (const git_oid& parent : parents)
            if (seen.insert(Key(parent)).second) pending.push_back(parent);
    }
    return 0;
}

int CountCommits(const NewStore& store, Wholeness& wholeness, HistoryPlan& plan) {
    std::unordered_set<std::string> lost;
    if (plan.oldValue && !plan.oldValueSurvived) lost.insert(Key(*plan.oldValue));
    for (const git_oid& id : store.Commits()) {
        const int whole = wholeness.CommitIsWhole(id);
        if (whole < 0) return -1;
        plan.wholeCommits += static_cast<uint64_t>(whole);
        Wrap<git_commit> commit;
        if (git_commit_lookup(&commit.ptr, store.Repo()->ptr, &id) != 0) return -1;
        for (unsigned i = 0; i < git_commit_parentcount(commit.ptr); ++i) {
            const git_oid* parent = git_commit_parent_id(commit.ptr, i);
            if (!store.Kept().count(Key(*parent))) lost.insert(Key(*parent));
        }
    }
    plan.lostCommits = lost.size();
    return 0;
}

}  // namespace

bool PlanHistory(const NewStore& store, const std::optional<git_oid>& oldValue, HistoryPlan& plan,
                 std::string& error) {
    HistoryPlan made;
    made.oldValue = oldValue;
    made.oldValueSurvived = oldValue && store.Kept().count(Key(*oldValue)) > 0;
    Wholeness wholeness(store);
    int rc = 0;
    if (oldValue) rc = WalkBack(wholeness, *oldValue, made);
    if (rc == 0 && !made.newValue) {
        made.skipped = 0;
        rc = LatestWhole(store, wholeness, made);
    }
    if (rc == 0 && made.newValue) rc = MarkShallow(store, wholeness, made);
    if (rc == 0) rc = CountCommits(store, wholeness, made);
    if (rc != 0) {
        error = "a kept object cannot be read back from the new store: " + LastGitMessage();
        return false;
    }
    plan = std::move(made);
    return true;
}

}  // namespace salvage
