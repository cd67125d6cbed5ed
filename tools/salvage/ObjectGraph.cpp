#include "ObjectGraph.h"

#include <cstdlib>
#include <cstring>

namespace salvage {

namespace {

// An id is a hash already: its first bytes spread the table's slots.
size_t HashOf(const git_oid& id) {
    size_t hash;
    std::memcpy(&hash, id.id, sizeof hash);
    return hash;
}

// "<40 hex digits>" at `text` (of `left` bytes) into `id`.
bool HexId(const char* text, size_t left, git_oid& id) {
    return left >= GIT_OID_HEXSZ && git_oid_fromstrn(&id, text, GIT_OID_HEXSZ) == 0;
}

}  // namespace

uint32_t ObjectGraph::Find(const git_oid& id) const {
    if (mTable.empty()) return kNone;
    const size_t mask = mTable.size() - 1;
    for (size_t at = HashOf(id) & mask;; at = (at + 1) & mask) {
        const uint32_t entry = mTable[at];
        if (entry == 0) return kNone;
        if (git_oid_equal(&mIds[entry - 1], &id)) return entry - 1;
    }
}

void ObjectGraph::Expect(uint64_t objects) {
    const size_t total = mIds.size() + static_cast<size_t>(objects);
    // Ids only named (a lost parent, a lost blob) are few beside those kept.
    mIds.reserve(total + total / 8);
    mKinds.reserve(total + total / 8);
    mDetail.reserve(total + total / 8);
    // A commit or a tree is at most one in two of the objects; what is
    // reserved and not used is never touched, and costs no memory.
    mCommits.reserve(mCommits.size() + total / 2);
    mCommitSlots.reserve(mCommitSlots.size() + total / 2);
    mParents.reserve(mParents.size() + total / 2);
    mTreeBegin.reserve(mTreeBegin.size() + total / 2);
    mEntries.reserve(mEntries.size() + total * 2);
    size_t table = mTable.empty() ? 1024 : mTable.size();
    while (table < (total + total / 8) * 2) table *= 2;
    if (table > mTable.size()) Grow(table);
}

void ObjectGraph::Grow(size_t size) {
    std::vector<uint32_t> table(size, 0);
    const size_t mask = table.size() - 1;
    for (uint32_t slot = 0; slot < mIds.size(); ++slot) {
        size_t at = HashOf(mIds[slot]) & mask;
        while (table[at] != 0) at = (at + 1) & mask;
        table[at] = slot + 1;
    }
    mTable.swap(table);
}

uint32_t ObjectGraph::Slot(const git_oid& id) {
    const uint32_t found = Find(id);
    if (found != kNone) return found;
    // At most half full, so that a search ends soon.
    if ((mIds.size() + 1) * 2 > mTable.size()) Grow(mTable.empty() ? 1024 : mTable.size() * 2);
    const uint32_t slot = static_cast<uint32_t>(mIds.size());
    mIds.push_back(id);
    mKinds.push_back(0);
    mDetail.push_back(0);
    const size_t mask = mTable.size() - 1;
    size_t at = HashOf(id) & mask;
    while (mTable[at] != 0) at = (at + 1) & mask;
    mTable[at] = slot + 1;
    return slot;
}

void ObjectGraph::Keep(const git_oid& id, git_object_t type, const void* body, size_t bytes) {
    const uint32_t slot = Slot(id);
    mKinds[slot] = static_cast<uint8_t>(type);
    if (type == GIT_OBJECT_COMMIT) ReadCommit(slot, static_cast<const char*>(body), bytes);
    if (type == GIT_OBJECT_TREE) ReadTree(slot, static_cast<const unsigned char*>(body), bytes);
}

// "tree <id>\n", "parent <id>\n" lines, and in "committer <name> <<email>>
// <time> <zone>\n" the time. A body that says no tree has none: a commit
// that cannot be whole.
void ObjectGraph::ReadCommit(uint32_t slot, const char* body, size_t bytes) {
    Commit commit;
    commit.parentsBegin = static_cast<uint32_t>(mParents.size());
    const char* end = body + bytes;
    for (const char* line = body; line < end;) {
        const char* next = static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
        if (!next) next = end;
        const size_t length = static_cast<size_t>(next - line);
        if (length == 0) break;  // the headers end at an empty line
        git_oid named;
        if (length > 5 && std::memcmp(line, "tree ", 5) == 0 && HexId(line + 5, length - 5, named)) {
            commit.tree = Slot(named);
        } else if (length > 7 && std::memcmp(line, "parent ", 7) == 0 && HexId(line + 7, length - 7, named)) {
            mParents.push_back(Slot(named));
        } else if (length > 10 && std::memcmp(line, "committer ", 10) == 0) {
            const std::string text(line, length);
            const size_t close = text.rfind('>');
            if (close != std::string::npos) commit.time = std::strtoll(text.c_str() + close + 1, nullptr, 10);
        }
        line = next + 1;
    }
    mDetail[slot] = static_cast<uint32_t>(mCommits.size());
    mCommits.push_back(commit);
    mCommitSlots.push_back(slot);
}

// Entries "<mode> <name>\0<20-byte id>": mode 40000 a subtree, 160000 a
// submodule's commit (kept elsewhere), any other a blob.
void ObjectGraph::ReadTree(uint32_t slot, const unsigned char* body, size_t bytes) {
    mDetail[slot] = static_cast<uint32_t>(mTreeBegin.size());
    mTreeBegin.push_back(static_cast<uint32_t>(mEntries.size()));
    for (size_t at = 0; at < bytes;) {
        const void* zero = std::memchr(body + at, 0, bytes - at);
        if (!zero) break;
        const size_t name = static_cast<size_t>(static_cast<const unsigned char*>(zero) - body);
        if (name + 1 + GIT_OID_RAWSZ > bytes) break;
        const bool subtree = body[at] == '4' && body[at + 1] == '0' && body[at + 2] == '0';
        const bool submodule = body[at] == '1' && body[at + 1] == '6';
        git_oid child;
        git_oid_fromraw(&child, body + name + 1);
        if (!submodule) mEntries.push_back(Slot(child) << 1 | (subtree ? 1u : 0u));
        at = name + 1 + GIT_OID_RAWSZ;
    }
}

const uint32_t* ObjectGraph::ParentsOf(uint32_t commit, size_t& count) const {
    const uint32_t number = mDetail[commit];
    const uint32_t begin = mCommits[number].parentsBegin;
    count = (number + 1 < mCommits.size() ? mCommits[number + 1].parentsBegin : mParents.size()) - begin;
    return mParents.data() + begin;
}

const uint32_t* ObjectGraph::EntriesOf(uint32_t tree, size_t& count) const {
    const uint32_t number = mDetail[tree];
    const uint32_t begin = mTreeBegin[number];
    count = (number + 1 < mTreeBegin.size() ? mTreeBegin[number + 1] : mEntries.size()) - begin;
    return mEntries.data() + begin;
}

}  // namespace salvage
