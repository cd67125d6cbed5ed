// What a power cut may leave of a folder tree, replayed from the calls of a
// run that strace recorded. The model starts from the tree as it was before
// the run (all of it durable) and follows every call that changes it, keeping
// two views: what the files and folders hold now, and what a power cut would
// leave of them. It is strict where file systems differ, and honest about
// what no file system promises:
//
// - A file's bytes count only as far as its last fsync or fdatasync: a write
//   not synced is lost, and a file made and never synced is empty.
// - An entry made, renamed or removed in a folder (a create, rename, unlink,
//   mkdir, link) counts only once that folder is synced; until then the folder
//   shows its old entries. A rename between two folders counts as a whole once
//   either of them is synced (journalling file systems keep a rename atomic),
//   and syncing a folder makes its earlier entry changes count in their order.
//   Syncing a file does not make its name count (ext4 happens to, POSIX does
//   not promise it).
// - So SQLite's journal, deleted at a commit, is back after a cut until git/
//   is synced: the next opening then rolls the store back to before the commit.
//
// A second view keeps every entry change and drops only unsynced bytes (as a
// file system whose metadata journal committed while file data was still in
// the cache): it catches a name made durable before the bytes it names.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "crash/SyscallTrace.h"

namespace crash {

enum class Cut {
    kUnsyncedDropped,  // unsynced bytes and unsynced entry changes lost
    kEntriesKept,      // unsynced bytes lost, every entry change kept
    kNoCut,            // nothing lost: the tree as the run left it (to check the model)
};
const char* CutName(Cut cut);

class PowerCutModel {
public:
    // The tree `tree` as it was before the run, recorded at the absolute path
    // `recordedAs` (the run itself worked on a copy there); false with `error`
    // when it cannot be read.
    bool Load(const std::filesystem::path& tree, const std::filesystem::path& recordedAs, std::string& error);
    // Follows one recorded call; calls outside the tree and failed calls
    // change nothing. A call the model cannot follow is noted in Unfollowed().
    void Apply(const TracedCall& call);
    // Writes what a cut now would leave into the empty or missing folder `to`.
    void Materialize(const std::filesystem::path& to, Cut cut) const;
    // A digest of that state: equal digests, equal states.
    size_t Digest(Cut cut) const;
    const std::vector<std::string>& Unfollowed() const { return mUnfollowed; }

private:
    struct Node {
        bool dir = false;
        std::string data;    // what it holds now
        std::string synced;  // what survives a cut
    };
    using Entries = std::map<int, std::map<std::string, int>>;  // folder node -> name -> node
    struct Change {
        enum Kind { kAdd, kRemove, kMove } kind;
        int fromDir = -1;
        std::string fromName;
        int toDir = -1;
        std::string toName;
        int node = -1;
        bool durable = false;
    };
    struct Open {
        int node = -1;
        long long offset = 0;
        bool append = false;
    };

    bool Split(const std::string& abs, std::vector<std::string>& parts) const;
    int Lookup(const std::string& abs) const;
    bool Parent(const std::string& abs, int& dir, std::string& name) const;
    std::string Absolute(const TracedCall& call, size_t dirArg, size_t pathArg) const;
    Entries DurableEntries(Cut cut) const;
    void Write(int node, long long offset, const std::string& bytes);
    void Rename(const std::string& from, const std::string& to, const TracedCall& call);
    void Remove(const std::string& path, const TracedCall& call);
    void Add(const std::string& path, bool dir, int existing, const TracedCall& call);
    void Unfollowed(const TracedCall& call, const std::string& why);
    template <typename Visit>
    void Walk(const Entries& entries, int dir, const std::string& prefix, Visit&& visit) const;

    std::string mRoot;
    std::string mCwd;
    std::vector<Node> mNodes;
    Entries mInitial;
    Entries mCurrent;
    std::vector<Change> mChanges;
    std::map<int, Open> mOpen;
    std::vector<std::string> mUnfollowed;
};

// A state a cut may leave: just before call `beforeCall` of a recording (its
// size: after the run), with `cut`.
struct CutState {
    size_t beforeCall;
    Cut cut;
};

// Follows every call of `calls` on `model` (loaded with the tree before the
// run) and lists the distinct states a cut may leave, in order: one before
// each call that changes something below `root`, and one after the run.
std::vector<CutState> DistinctCutStates(PowerCutModel& model, const std::vector<TracedCall>& calls,
                                        const std::filesystem::path& root);

}  // namespace crash
