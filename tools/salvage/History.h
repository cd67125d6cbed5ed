// What the surviving commits still make: which commits are whole (their
// tree and every tree and blob under it survived), the commit "production"
// moves to, and where its history now ends.
#pragma once

#include <git2.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "NewStore.h"

namespace salvage {

struct HistoryPlan {
    std::optional<git_oid> oldValue;  // production's value before; none when it had none
    bool oldValueSurvived = false;
    std::optional<git_oid> newValue;  // none when no commit survived whole
    bool fromWalk = false;            // found walking back from the old value (else the latest whole commit)
    uint64_t skipped = 0;             // commits passed over on that walk (not whole)
    int64_t newTime = 0;              // committer time of the new value
    uint64_t wholeCommits = 0;
    uint64_t lostCommits = 0;         // named as a parent (or as production) but not kept
    std::vector<git_oid> shallow;     // commits on the new history whose parents are not all whole
    uint64_t historyCommits = 0;      // commits reachable from the new value, up to the shallow ones
};

// Told as commits are judged whole or not: how many of the kept commits.
using HistoryProgress = std::function<void(uint64_t judged, uint64_t commits)>;

// Plans from what the objects kept in `store` say of each other and
// production's value `oldValue`.
void PlanHistory(const NewStore& store, const std::optional<git_oid>& oldValue, HistoryPlan& plan,
                 const HistoryProgress& progress);

}  // namespace salvage
