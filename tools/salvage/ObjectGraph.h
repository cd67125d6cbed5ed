// What the kept objects say of each other, learnt from their bodies as they
// are kept: each commit's tree, parents and time, each tree's subtrees and
// blobs. Every id met (kept, or only named by a kept object) has a slot; the
// history is then judged from memory, without reading an object back, in a
// few dozen bytes an object.
#pragma once

#include <git2.h>

#include <cstdint>
#include <string>
#include <vector>

namespace salvage {

class ObjectGraph {
public:
    static constexpr uint32_t kNone = 0xffffffffu;

    // Makes room for `objects` more, to be kept without the copies and the
    // spare half that growing one at a time would cost.
    void Expect(uint64_t objects);
    // Records the kept object `id` of `type` with its body.
    void Keep(const git_oid& id, git_object_t type, const void* body, size_t bytes);

    // The slot of `id`; kNone when no object kept or named it.
    uint32_t Find(const git_oid& id) const;
    const git_oid& Id(uint32_t slot) const { return mIds[slot]; }
    bool Kept(uint32_t slot) const { return slot != kNone && mKinds[slot] != 0; }
    bool IsCommit(uint32_t slot) const { return slot != kNone && mKinds[slot] == GIT_OBJECT_COMMIT; }
    bool IsTree(uint32_t slot) const { return slot != kNone && mKinds[slot] == GIT_OBJECT_TREE; }
    bool Kept(const git_oid& id) const { return Kept(Find(id)); }

    // Of a kept commit: its tree (kNone when its body names none), parents
    // and committer time.
    uint32_t TreeOf(uint32_t commit) const { return mCommits[mDetail[commit]].tree; }
    const uint32_t* ParentsOf(uint32_t commit, size_t& count) const;
    int64_t TimeOf(uint32_t commit) const { return mCommits[mDetail[commit]].time; }

    // Of a kept tree: its entries, each a slot shifted left by one with the
    // low bit set for a subtree (submodules' commits are left out).
    const uint32_t* EntriesOf(uint32_t tree, size_t& count) const;
    // A number for each kept tree and for each kept commit, from 0: a place
    // for what is learnt of it.
    uint32_t TreeNumber(uint32_t tree) const { return mDetail[tree]; }
    size_t Trees() const { return mTreeBegin.size(); }
    uint32_t CommitNumber(uint32_t commit) const { return mDetail[commit]; }

    // The kept commits' slots, in the order kept.
    const std::vector<uint32_t>& Commits() const { return mCommitSlots; }
    size_t Objects() const { return mIds.size(); }

private:
    uint32_t Slot(const git_oid& id);  // made when new
    void Grow(size_t size);
    void ReadCommit(uint32_t slot, const char* body, size_t bytes);
    void ReadTree(uint32_t slot, const unsigned char* body, size_t bytes);

    // Its parents run from parentsBegin to the next commit's.
    struct Commit {
        uint32_t tree = kNone;
        uint32_t parentsBegin = 0;
        int64_t time = 0;
    };
    std::vector<git_oid> mIds;     // by slot
    std::vector<uint8_t> mKinds;   // by slot: the type kept, 0 when only named
    std::vector<uint32_t> mDetail;  // by slot: its place in mCommits or mTreeBegin
    std::vector<uint32_t> mTable;   // open addressing: slot + 1, 0 empty
    std::vector<Commit> mCommits;
    std::vector<uint32_t> mParents;
    std::vector<uint32_t> mCommitSlots;
    std::vector<uint32_t> mTreeBegin;  // by tree number: its first entry in mEntries, up to the next tree's
    std::vector<uint32_t> mEntries;
};

}  // namespace salvage
