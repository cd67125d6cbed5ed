#include "History.h"

#include <unordered_set>

namespace salvage {

namespace {

using Slot = uint32_t;
const Slot kNone = ObjectGraph::kNone;

// Judges each kept commit and tree once, from what their bodies said when
// they were kept: trees are shared between commits, and the walks meet
// commits more than once.
class Judge {
public:
    Judge(const ObjectGraph& graph, const HistoryProgress& progress)
        : mGraph(graph), mProgress(progress), mTrees(graph.Trees(), kUnjudged),
          mCommits(graph.Commits().size(), kUnjudged) {}

    // Whether the commit `slot` was kept and its whole tree with it.
    bool CommitIsWhole(Slot slot) {
        if (!mGraph.IsCommit(slot)) return false;
        int8_t& known = mCommits[mGraph.CommitNumber(slot)];
        if (known != kUnjudged) return known == 1;
        const bool whole = TreeIsWhole(mGraph.TreeOf(slot));
        mCommits[mGraph.CommitNumber(slot)] = whole ? 1 : 0;
        if (mProgress) mProgress(++mJudged, mGraph.Commits().size());
        return whole;
    }

private:
    static constexpr int8_t kUnjudged = -1;

    // Depth first, each tree judged once.
    bool TreeIsWhole(Slot root) {
        if (!mGraph.IsTree(root)) return false;
        struct Frame {
            Slot tree;
            size_t next;
            bool whole;
        };
        std::vector<Frame> stack;
        const auto enter = [&](Slot tree) -> bool {  // true when entered; false when judged already or lost
            if (!mGraph.IsTree(tree)) return false;
            if (mTrees[mGraph.TreeNumber(tree)] != kUnjudged) return false;
            stack.push_back(Frame{tree, 0, true});
            return true;
        };
        const auto judged = [&](Slot tree) { return mGraph.IsTree(tree) && mTrees[mGraph.TreeNumber(tree)] == 1; };
        enter(root);
        while (!stack.empty()) {
            Frame& frame = stack.back();
            size_t count = 0;
            const uint32_t* entries = mGraph.EntriesOf(frame.tree, count);
            if (!frame.whole || frame.next == count) {
                const bool whole = frame.whole;
                mTrees[mGraph.TreeNumber(frame.tree)] = whole ? 1 : 0;
                stack.pop_back();
                if (!stack.empty() && !whole) stack.back().whole = false;
                continue;
            }
            const uint32_t entry = entries[frame.next++];
            const Slot child = entry >> 1;
            if (!(entry & 1)) {
                if (!mGraph.Kept(child)) frame.whole = false;
            } else if (!enter(child) && !judged(child)) {  // may move `frame`
                stack.back().whole = false;
            }
        }
        return judged(root);
    }

    const ObjectGraph& mGraph;
    const HistoryProgress& mProgress;
    std::vector<int8_t> mTrees;    // by tree number: 1 whole, 0 not
    std::vector<int8_t> mCommits;  // by commit number: 1 whole, 0 not
    uint64_t mJudged = 0;
};

// First-parent walk back from the old value; stops where a commit is lost.
void WalkBack(const ObjectGraph& graph, Judge& judge, Slot start, HistoryPlan& plan) {
    for (Slot slot = start; graph.IsCommit(slot);) {
        if (judge.CommitIsWhole(slot)) {
            plan.newValue = graph.Id(slot);
            plan.fromWalk = true;
            plan.newTime = graph.TimeOf(slot);
            return;
        }
        size_t count = 0;
        const uint32_t* parents = graph.ParentsOf(slot, count);
        if (count == 0) return;
        ++plan.skipped;
        slot = parents[0];
    }
}

// The whole commit with the latest commit time (the smallest id of a tie).
void LatestWhole(const ObjectGraph& graph, Judge& judge, HistoryPlan& plan) {
    for (const Slot slot : graph.Commits()) {
        if (!judge.CommitIsWhole(slot)) continue;
        const int64_t time = graph.TimeOf(slot);
        const git_oid& id = graph.Id(slot);
        if (!plan.newValue || time > plan.newTime || (time == plan.newTime && git_oid_cmp(&id, &*plan.newValue) < 0)) {
            plan.newValue = id;
            plan.newTime = time;
        }
    }
}

// Every commit reachable from the new value; one whose parents are not all
// whole ends the history there, as git's shallow file says.
void MarkShallow(const ObjectGraph& graph, Judge& judge, HistoryPlan& plan) {
    const Slot start = graph.Find(*plan.newValue);
    std::vector<Slot> pending{start};
    std::unordered_set<Slot> seen{start};
    while (!pending.empty()) {
        const Slot slot = pending.back();
        pending.pop_back();
        ++plan.historyCommits;
        size_t count = 0;
        const uint32_t* parents = graph.ParentsOf(slot, count);
        bool allWhole = true;
        for (size_t i = 0; i < count; ++i)
            if (!judge.CommitIsWhole(parents[i])) allWhole = false;
        if (!allWhole) {
            plan.shallow.push_back(graph.Id(slot));
            continue;
        }
        for (size_t i = 0; i < count; ++i)
            if (seen.insert(parents[i]).second) pending.push_back(parents[i]);
    }
}

void CountCommits(const ObjectGraph& graph, Judge& judge, HistoryPlan& plan, Slot oldValue) {
    std::unordered_set<Slot> lost;
    bool oldValueLost = plan.oldValue && !plan.oldValueSurvived;
    for (const Slot slot : graph.Commits()) {
        plan.wholeCommits += judge.CommitIsWhole(slot) ? 1 : 0;
        size_t count = 0;
        const uint32_t* parents = graph.ParentsOf(slot, count);
        for (size_t i = 0; i < count; ++i) {
            if (graph.Kept(parents[i])) continue;
            lost.insert(parents[i]);
            if (parents[i] == oldValue) oldValueLost = false;  // counted already
        }
    }
    plan.lostCommits = lost.size() + (oldValueLost ? 1 : 0);
}

}  // namespace

void PlanHistory(const NewStore& store, const std::optional<git_oid>& oldValue, HistoryPlan& plan,
                 const HistoryProgress& progress) {
    const ObjectGraph& graph = store.Graph();
    HistoryPlan made;
    made.oldValue = oldValue;
    const Slot oldSlot = oldValue ? graph.Find(*oldValue) : kNone;
    made.oldValueSurvived = graph.Kept(oldSlot);
    Judge judge(graph, progress);
    if (oldValue) WalkBack(graph, judge, oldSlot, made);
    if (!made.newValue) {
        made.skipped = 0;
        LatestWhole(graph, judge, made);
    }
    if (made.newValue) MarkShallow(graph, judge, made);
    CountCommits(graph, judge, made, oldSlot);
    plan = std::move(made);
}

}  // namespace salvage
