#include "History.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "SalvageTexts.h"

namespace salvage {

namespace {

using krostorage::git::Wrap;

std::string Key(const git_oid& id) { return std::string(reinterpret_cast<const char*>(id.id), GIT_OID_RAWSZ); }

// What the plan needs of a commit, read once.
struct CommitInfo {
    git_oid tree{};
    std::vector<git_oid> parents;
    int64_t time = 0;
    int whole = -1;  // 1 whole, 0 not; -1 not judged yet
};

// Reads each kept commit and tree once and remembers what it found: trees
// are shared between commits, and the walks meet commits more than once.
class Graph {
public:
    Graph(const NewStore& store, const HistoryProgress& progress) : mStore(store), mProgress(progress) {}

    bool Kept(const git_oid& id) const { return mStore.Kept().count(Key(id)) > 0; }

    // The kept commit `id`; null when it is not kept or cannot be read
    // (`mUnreadable` tells which).
    const CommitInfo* Commit(const git_oid& id) {
        const std::string key = Key(id);
        const auto known = mCommits.find(key);
        if (known != mCommits.end()) return &known->second;
        if (!mStore.Kept().count(key)) return nullptr;
        Wrap<git_commit> commit;
        if (git_commit_lookup(&commit.ptr, mStore.Repo()->ptr, &id) != 0) {
            mUnreadable = true;
            return nullptr;
        }
        CommitInfo info;
        info.tree = *git_commit_tree_id(commit.ptr);
        for (unsigned i = 0; i < git_commit_parentcount(commit.ptr); ++i)
            info.parents.push_back(*git_commit_parent_id(commit.ptr, i));
        info.time = git_commit_time(commit.ptr);
        return &mCommits.emplace(key, std::move(info)).first->second;
    }

    // 1 whole, 0 not, -1 a kept object could not be read.
    int CommitIsWhole(const git_oid& id) {
        const CommitInfo* info = Commit(id);
        if (!info) return mUnreadable ? -1 : 0;
        if (info->whole < 0) {
            const int whole = TreeIsWhole(info->tree);
            if (whole < 0) return -1;
            mCommits[Key(id)].whole = whole;
            if (mProgress) mProgress(++mJudged, mStore.Commits().size());
        }
        return mCommits[Key(id)].whole;
    }

    bool Unreadable() const { return mUnreadable; }

private:
    // Depth first, each tree read once and held while its entries are judged.
    int TreeIsWhole(const git_oid& root) {
        struct Frame {
            git_oid id;
            std::unique_ptr<Wrap<git_tree>> tree;
            size_t next = 0;
            bool whole = true;
        };
        std::vector<Frame> stack;
        const auto enter = [&](const git_oid& id) -> int {  // 1 entered, 0 judged already or lost
            const std::string key = Key(id);
            if (mTrees.count(key)) return 0;
            if (!mStore.Kept().count(key)) {
                mTrees[key] = 0;
                return 0;
            }
            Frame frame{id, std::make_unique<Wrap<git_tree>>(), 0, true};
            if (git_tree_lookup(&frame.tree->ptr, mStore.Repo()->ptr, &id) != 0) return -1;
            stack.push_back(std::move(frame));
            return 1;
        };
        if (enter(root) < 0) return -1;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const size_t count = git_tree_entrycount(frame.tree->ptr);
            if (!frame.whole || frame.next == count) {
                const bool whole = frame.whole;
                mTrees[Key(frame.id)] = whole ? 1 : 0;
                stack.pop_back();
                if (!stack.empty() && !whole) stack.back().whole = false;
                continue;
            }
            const git_tree_entry* entry = git_tree_entry_byindex(frame.tree->ptr, frame.next++);
            const git_oid child = *git_tree_entry_id(entry);
            switch (git_tree_entry_type(entry)) {
                case GIT_OBJECT_BLOB:
                    if (!Kept(child)) frame.whole = false;
                    break;
                case GIT_OBJECT_TREE: {
                    const int entered = enter(child);  // may move `frame`
                    if (entered < 0) return -1;
                    if (entered == 0 && mTrees[Key(child)] == 0) stack.back().whole = false;
                    break;
                }
                default: break;  // a submodule's commit lives elsewhere
            }
        }
        return mTrees[Key(root)];
    }

    const NewStore& mStore;
    const HistoryProgress& mProgress;
    uint64_t mJudged = 0;
    std::unordered_map<std::string, int> mTrees;  // 1 whole, 0 not
    std::unordered_map<std::string, CommitInfo> mCommits;
    bool mUnreadable = false;
};

// First-parent walk back from the old value; stops where a commit is lost.
int WalkBack(Graph& graph, const git_oid& start, HistoryPlan& plan) {
    git_oid id = start;
    for (;;) {
        const int whole = graph.CommitIsWhole(id);
        if (whole < 0) return -1;
        const CommitInfo* info = graph.Commit(id);
        if (whole == 1) {
            plan.newValue = id;
            plan.fromWalk = true;
            plan.newTime = info->time;
            return 0;
        }
        if (!info || info->parents.empty()) return 0;
        ++plan.skipped;
        id = info->parents.front();
    }
}

// The whole commit with the latest commit time (the smallest id of a tie).
int LatestWhole(const NewStore& store, Graph& graph, HistoryPlan& plan) {
    for (const git_oid& id : store.Commits()) {
        const int whole = graph.CommitIsWhole(id);
        if (whole < 0) return -1;
        if (whole == 0) continue;
        const int64_t time = graph.Commit(id)->time;
        if (!plan.newValue || time > plan.newTime || (time == plan.newTime && git_oid_cmp(&id, &*plan.newValue) < 0)) {
            plan.newValue = id;
            plan.newTime = time;
        }
    }
    return 0;
}

// Every commit reachable from the new value; one whose parents are not all
// whole ends the history there, as git's shallow file says.
int MarkShallow(Graph& graph, HistoryPlan& plan) {
    std::vector<git_oid> pending{*plan.newValue};
    std::unordered_set<std::string> seen{Key(*plan.newValue)};
    while (!pending.empty()) {
        const git_oid id = pending.back();
        pending.pop_back();
        ++plan.historyCommits;
        const CommitInfo* info = graph.Commit(id);
        if (!info) return -1;
        const std::vector<git_oid> parents = info->parents;  // `info` may move as commits are read
        bool allWhole = true;
        for (const git_oid& parent : parents) {
            const int whole = graph.CommitIsWhole(parent);
            if (whole < 0) return -1;
            if (whole == 0) allWhole = false;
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

int CountCommits(const NewStore& store, Graph& graph, HistoryPlan& plan) {
    std::unordered_set<std::string> lost;
    if (plan.oldValue && !plan.oldValueSurvived) lost.insert(Key(*plan.oldValue));
    for (const git_oid& id : store.Commits()) {
        const int whole = graph.CommitIsWhole(id);
        if (whole < 0) return -1;
        plan.wholeCommits += static_cast<uint64_t>(whole);
        for (const git_oid& parent : graph.Commit(id)->parents)
            if (!graph.Kept(parent)) lost.insert(Key(parent));
    }
    plan.lostCommits = lost.size();
    return 0;
}

}  // namespace

bool PlanHistory(const NewStore& store, const std::optional<git_oid>& oldValue, HistoryPlan& plan,
                 const HistoryProgress& progress, std::string& error) {
    HistoryPlan made;
    made.oldValue = oldValue;
    made.oldValueSurvived = oldValue && store.Kept().count(Key(*oldValue)) > 0;
    Graph graph(store, progress);
    int rc = 0;
    if (oldValue) rc = WalkBack(graph, *oldValue, made);
    if (rc == 0 && !made.newValue) {
        made.skipped = 0;
        rc = LatestWhole(store, graph, made);
    }
    if (rc == 0 && made.newValue) rc = MarkShallow(graph, made);
    if (rc == 0) rc = CountCommits(store, graph, made);
    if (rc != 0) {
        error = "a kept object cannot be read back from the new store: " + LastGitMessage();
        return false;
    }
    plan = std::move(made);
    return true;
}

}  // namespace salvage
