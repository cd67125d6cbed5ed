/*
 * Replays recorded calls on an in-memory tree and works out what a power cut would leave of it.
 * Load fills the tree and must come first; Apply then takes the calls in recorded order, since
 * descriptors, file offsets and the working folder carry over from one call to the next. Files
 * keep current and synced bytes side by side, while entry changes go into a log whose items turn
 * durable when a folder is synced. DurableEntries rebuilds the folders from that log, and
 * Materialize and Digest walk the result. DistinctCutStates drives it all over a whole recording.
 */
#include "crash/PowerCut.h"

#include "crash/MutatingCalls.h"

#include <fstream>
#include <functional>
#include <set>
#include <system_error>

#include "support/TestSupport.h"

namespace crash {

namespace fs = std::filesystem;

const char* CutName(Cut cut) {
    switch (cut) {
        case Cut::kUnsyncedDropped: return "unsynced bytes and entries dropped";
        case Cut::kEntriesKept: return "unsynced bytes dropped, entries kept";
        case Cut::kNoCut: return "nothing dropped";
    }
    return "?";
}

bool PowerCutModel::Load(const fs::path& tree, const fs::path& recordedAs, std::string& error) {
    // The files are read from `tree`, but the recorded calls name paths below `recordedAs`, so
    // paths are matched against the latter.
    mRoot = recordedAs.string();
    // Node 0 is the root folder. A node's number is its position in mNodes, and nodes are not
    // removed during a replay, so numbers held by entries, changes and open descriptors stay
    // valid.
    mNodes.assign(1, Node{true, {}, {}});
    mInitial.clear();
    mInitial[0];
    std::function<bool(const fs::path&, int)> scan = [&](const fs::path& dir, int node) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
            const auto status = fs::symlink_status(entry.path());
            // The number is taken before the push, so it is the position the new node will get.
            const int child = static_cast<int>(mNodes.size());
            if (fs::is_directory(status)) {
                mNodes.push_back(Node{true, {}, {}});
                mInitial[node][entry.path().filename().string()] = child;
                mInitial[child];
                if (!scan(entry.path(), child)) return false;
            } else if (fs::is_regular_file(status)) {
                const std::string bytes = testsupport::ReadFileBytes(entry.path());
                // Both views start with the same bytes, because the tree before the run counts as
                // durable.
                mNodes.push_back(Node{false, bytes, bytes});
                mInitial[node][entry.path().filename().string()] = child;
            } else {
                error = "the model has no place for " + entry.path().string() + " (not a file or folder)";
                return false;
            }
        }
        // A folder that cannot be opened yields an end iterator, so the loop is skipped and the
        // error shows up only here.
        if (ec) {
            error = "cannot list " + dir.string() + ": " + ec.message();
            return false;
        }
        return true;
    };
    if (!scan(tree, 0)) return false;
    mCurrent = mInitial;
    mChanges.clear();
    mOpen.clear();
    mUnfollowed.clear();
    return true;
}

// Splits a path below the root into its names, resolving "." and ".." by text alone. With root
// /h/hub, "/h/hub/git/../a//b" gives "a", "b". False for a path outside or one that climbs above
// the root, and `parts` is then left as it was.
bool PowerCutModel::Split(const std::string& abs, std::vector<std::string>& parts) const {
    if (abs == mRoot) {
        parts.clear();
        return true;
    }
    if (abs.size() <= mRoot.size() || abs.compare(0, mRoot.size(), mRoot) != 0 || abs[mRoot.size()] != '/')
        return false;
    std::vector<std::string> split;
    std::string part;
    // Running one step past the end lets the last name be stored like the others.
    for (size_t i = mRoot.size() + 1; i <= abs.size(); ++i) {
        if (i == abs.size() || abs[i] == '/') {
            if (part == "..") {
                if (split.empty()) return false;
                split.pop_back();
            } else if (!part.empty() && part != ".") {
                split.push_back(part);
            }
            part.clear();
        } else {
            part += abs[i];
        }
    }
    parts = split;
    return true;
}

// Finds the node a path names in the current view; -1 both for a missing entry and for a path
// outside the tree.
int PowerCutModel::Lookup(const std::string& abs) const {
    std::vector<std::string> parts;
    if (!Split(abs, parts)) return -1;
    int node = 0;
    for (const std::string& part : parts) {
        auto dir = mCurrent.find(node);
        if (dir == mCurrent.end()) return -1;
        auto entry = dir->second.find(part);
        if (entry == dir->second.end()) return -1;
        node = entry->second;
    }
    return node;
}

// Finds the folder that holds a path's last name, which need not exist itself. False for the root,
// which has no parent here.
bool PowerCutModel::Parent(const std::string& abs, int& dir, std::string& name) const {
    std::vector<std::string> parts;
    if (!Split(abs, parts) || parts.empty()) return false;
    std::string parent = mRoot;
    for (size_t i = 0; i + 1 < parts.size(); ++i) parent += "/" + parts[i];
    const int node = Lookup(parent);
    if (node < 0 || !mNodes[node].dir) return false;
    dir = node;
    name = parts.back();
    return true;
}

// A path argument made absolute: against its folder descriptor's path, or
// the working folder the recording last showed.
std::string PowerCutModel::Absolute(const TracedCall& call, size_t dirArg, size_t pathArg) const {
    if (pathArg >= call.args.size()) return std::string();
    const std::string& path = call.args[pathArg].bytes;
    if (!path.empty() && path[0] == '/') return path;
    // Callers whose call takes no folder descriptor pass 99 as `dirArg`, which is past the
    // arguments and so selects the working folder.
    std::string base = mCwd;
    if (dirArg < call.args.size() && call.args[dirArg].hasPath) base = call.args[dirArg].path;
    return base + "/" + path;
}

void PowerCutModel::Unfollowed(const TracedCall& call, const std::string& why) {
    mUnfollowed.push_back(call.name + " #" + std::to_string(call.ordinal) + ": " + why);
}

void PowerCutModel::Write(int node, long long offset, const std::string& bytes) {
    std::string& data = mNodes[node].data;
    const size_t at = static_cast<size_t>(offset);
    // A write past the end fills the gap with zeros: 2 bytes at offset 5 of a 3-byte file make it
    // 7 long, with bytes 3 and 4 zero.
    if (data.size() < at + bytes.size()) data.resize(at + bytes.size(), '\0');
    data.replace(at, bytes.size(), bytes);
}

// Enters a name in its folder and logs the change. A negative `existing` makes a new, empty node;
// a hard link passes the node it shares, so both names see the same bytes and the same syncs.
void PowerCutModel::Add(const std::string& path, bool dir, int existing, const TracedCall& call) {
    int parent = -1;
    std::string name;
    std::vector<std::string> parts;
    // Split is asked first to tell a path outside the tree, which is ignored, from one inside
    // whose folder the model does not know, which is noted.
    if (!Split(path, parts)) return;  // outside the tree
    if (!Parent(path, parent, name)) return Unfollowed(call, "no folder for " + path);
    int node = existing;
    if (node < 0) {
        node = static_cast<int>(mNodes.size());
        mNodes.push_back(Node{dir, {}, {}});
        if (dir) mCurrent[node];
    }
    mCurrent[parent][name] = node;
    mChanges.push_back(Change{Change::kAdd, -1, {}, parent, name, node, false});
}

void PowerCutModel::Remove(const std::string& path, const TracedCall& call) {
    int parent = -1;
    std::string name;
    std::vector<std::string> parts;
    if (!Split(path, parts)) return;  // outside the tree
    if (!Parent(path, parent, name)) return Unfollowed(call, "no folder for " + path);
    auto entry = mCurrent[parent].find(name);
    if (entry == mCurrent[parent].end()) return Unfollowed(call, "no entry " + path);
    const int node = entry->second;
    // Only the name goes. The node stays, because an open descriptor, another link or the initial
    // entries may still refer to it.
    mCurrent[parent].erase(entry);
    mChanges.push_back(Change{Change::kRemove, parent, name, -1, {}, node, false});
}

void PowerCutModel::Rename(const std::string& from, const std::string& to, const TracedCall& call) {
    int fromDir = -1, toDir = -1;
    std::string fromName, toName;
    const bool fromInside = Parent(from, fromDir, fromName);
    const bool toInside = Parent(to, toDir, toName);
    if (!fromInside && !toInside) return;
    if (!fromInside || !toInside) return Unfollowed(call, "a rename across the edge of the tree");
    auto entry = mCurrent[fromDir].find(fromName);
    if (entry == mCurrent[fromDir].end()) return Unfollowed(call, "no entry " + from);
    const int node = entry->second;
    mCurrent[fromDir].erase(entry);
    // This also replaces an entry already under the new name, as rename does.
    mCurrent[toDir][toName] = node;
    // One record holds both ends of the move, so a cut can never keep just half of it.
    mChanges.push_back(Change{Change::kMove, fromDir, fromName, toDir, toName, node, false});
}

void PowerCutModel::Apply(const TracedCall& call) {
    // Descriptor -100 is AT_FDCWD, whose recorded path is the working folder. It is picked up even
    // from calls that failed.
    for (const TraceArg& arg : call.args)
        if (arg.hasPath && arg.fd == -100) mCwd = arg.path;
    const std::string& name = call.name;
    // Handled before the check for failure, since Linux frees the descriptor even when close
    // reports an error.
    if (name == "close") {
        if (!call.args.empty()) mOpen.erase(call.args[0].fd);
        return;
    }
    if (call.result < 0) return;
    // Null for a descriptor that was not opened inside the tree, which is how writes to the
    // console or to other files are passed over.
    const auto open = [&]() -> Open* {
        if (call.args.empty()) return nullptr;
        auto it = mOpen.find(call.args[0].fd);
        return it == mOpen.end() ? nullptr : &it->second;
    };
    if (name == "openat" || name == "open" || name == "creat") {
        const int fd = static_cast<int>(call.result);
        // Descriptor numbers are reused. The old entry must go even when the new file lies outside
        // the tree, or writes to it would land in the earlier file.
        mOpen.erase(fd);
        std::vector<std::string> ignored;
        if (!Split(call.resultPath, ignored)) return;
        const std::string flags = name == "creat" ? "O_CREAT|O_TRUNC" : call.args[name == "openat" ? 2 : 1].text;
        int node = Lookup(call.resultPath);
        if (node < 0) {
            if (flags.find("O_CREAT") == std::string::npos) return Unfollowed(call, "opened an unknown file");
            Add(call.resultPath, false, -1, call);
            node = Lookup(call.resultPath);
            if (node < 0) return;
        }
        // Only the current bytes are cleared. The synced ones remain, so a cut before the next
        // sync brings the old contents back.
        if (flags.find("O_TRUNC") != std::string::npos) mNodes[node].data.clear();
        mOpen[fd] = Open{node, 0, flags.find("O_APPEND") != std::string::npos};
        return;
    }
    if (name == "write" || name == "pwrite64") {
        Open* file = open();
        if (!file || call.args.size() < 2) return;
        // A short write counts only as far as the call's result: 10 bytes offered with a result of
        // 4 store the first 4.
        const std::string bytes = call.args[1].bytes.substr(0, static_cast<size_t>(call.result));
        if (name == "pwrite64") {
            // pwrite64 names its own offset and leaves the descriptor's position alone.
            Write(file->node, std::strtoll(call.args[3].text.c_str(), nullptr, 0), bytes);
        } else {
            // In append mode each write starts at the current end, wherever the descriptor stood
            // before.
            if (file->append) file->offset = static_cast<long long>(mNodes[file->node].data.size());
            Write(file->node, file->offset, bytes);
            file->offset += static_cast<long long>(bytes.size());
        }
        return;
    }
    if (name == "lseek") {
        // The result of lseek is the new absolute position, so the kind of seek does not matter.
        if (Open* file = open()) file->offset = call.result;
        return;
    }
    if (name == "ftruncate") {
        if (Open* file = open())
            mNodes[file->node].data.resize(static_cast<size_t>(std::strtoll(call.args[1].text.c_str(), nullptr, 0)),
                                           '\0');
        return;
    }
    if (name == "fsync" || name == "fdatasync") {
        Open* file = open();
        if (!file) return;
        Node& node = mNodes[file->node];
        // Syncing a file saves its bytes but not its name; syncing a folder marks the entry
        // changes logged so far that touch it, and later ones need another sync.
        if (!node.dir) {
            node.synced = node.data;
            return;
        }
        for (Change& change : mChanges)
            if (change.fromDir == file->node || change.toDir == file->node) change.durable = true;
        return;
    }
    if (name == "rename") return Rename(Absolute(call, 99, 0), Absolute(call, 99, 1), call);
    if (name == "renameat" || name == "renameat2") {
        if (name == "renameat2" && call.args.size() > 4 && call.args[4].text.find("RENAME_EXCHANGE") != std::string::npos)
            return Unfollowed(call, "RENAME_EXCHANGE");
        return Rename(Absolute(call, 0, 1), Absolute(call, 2, 3), call);
    }
    if (name == "unlink" || name == "rmdir") return Remove(Absolute(call, 99, 0), call);
    if (name == "unlinkat") return Remove(Absolute(call, 0, 1), call);
    if (name == "mkdir") return Add(Absolute(call, 99, 0), true, -1, call);
    if (name == "mkdirat") return Add(Absolute(call, 0, 1), true, -1, call);
    if (name == "link" || name == "linkat") {
        const bool at = name == "linkat";
        const int node = Lookup(at ? Absolute(call, 0, 1) : Absolute(call, 99, 0));
        const std::string to = at ? Absolute(call, 2, 3) : Absolute(call, 99, 1);
        std::vector<std::string> ignored;
        // With the source unknown there is no node to share, so this is noted only when the new
        // name would appear inside the tree.
        if (node < 0) {
            if (Split(to, ignored)) Unfollowed(call, "a link to a file outside the tree");
            return;
        }
        return Add(to, false, node, call);
    }
    // What the tool is not known to do: noted, so that the test can say the
    // model did not follow the run.
    std::vector<std::string> ignored;
    for (const std::string& path : {call.resultPath, call.args.empty() ? std::string() : call.args[0].path})
        if (!path.empty() && Split(path, ignored)) return Unfollowed(call, "not modelled");
    for (size_t i = 0; i < call.args.size(); ++i)
        if (call.args[i].quoted && Split(Absolute(call, 99, i), ignored)) return Unfollowed(call, "not modelled");
}

PowerCutModel::Entries PowerCutModel::DurableEntries(Cut cut) const {
    // The other two cuts keep every entry change and differ only in which bytes the files get.
    if (cut != Cut::kUnsyncedDropped) return mCurrent;
    Entries entries = mInitial;
    for (const Change& change : mChanges) {
        if (!change.durable) continue;
        if (change.kind != Change::kAdd) {
            auto& from = entries[change.fromDir];
            auto it = from.find(change.fromName);
            // The name may stand for another node in this replay. Say "a" was node 3, was removed
            // and made anew as node 9, then moved to another folder, and only that folder was
            // synced: the old folder still shows node 3 as "a", which must stay.
            if (it != from.end() && it->second == change.node) from.erase(it);
        }
        if (change.kind != Change::kRemove) {
            entries[change.toDir][change.toName] = change.node;
            if (mNodes[change.node].dir) entries[change.node];
        }
    }
    return entries;
}

// Visits a folder before what it holds, so Materialize can create it first, and names in sorted
// order, so Digest builds the same text for the same tree.
template <typename Visit>
void PowerCutModel::Walk(const Entries& entries, int dir, const std::string& prefix, Visit&& visit) const {
    auto it = entries.find(dir);
    if (it == entries.end()) return;
    for (const auto& [name, node] : it->second) {
        const std::string path = prefix.empty() ? name : prefix + "/" + name;
        visit(path, mNodes[node]);
        if (mNodes[node].dir) Walk(entries, node, path, visit);
    }
}

void PowerCutModel::Materialize(const fs::path& to, Cut cut) const {
    fs::create_directories(to);
    Walk(DurableEntries(cut), 0, std::string(), [&](const std::string& path, const Node& node) {
        if (node.dir) {
            fs::create_directory(to / path);
        } else {
            // Both real cuts use the synced bytes, so a file whose name survived without a sync
            // comes out empty.
            const std::string& bytes = cut == Cut::kNoCut ? node.data : node.synced;
            std::ofstream out(to / path, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
    });
}

size_t PowerCutModel::Digest(Cut cut) const {
    std::string text;
    Walk(DurableEntries(cut), 0, std::string(), [&](const std::string& path, const Node& node) {
        const std::string& bytes = cut == Cut::kNoCut ? node.data : node.synced;
        // The size before the bytes keeps one file's contents from reading as the next entry: "a"
        // holding "hi" adds "a", a line break, "2:hi" and a line break.
        text += path + (node.dir ? "/\n" : "\n" + std::to_string(bytes.size()) + ":" + bytes + "\n");
    });
    return std::hash<std::string>()(text);
}

std::vector<CutState> DistinctCutStates(PowerCutModel& model, const std::vector<TracedCall>& calls,
                                        const std::filesystem::path& root) {
    std::vector<CutState> states;
    // The cut is part of the key, so the same tree reached under both cuts is listed once for
    // each.
    std::set<std::pair<int, size_t>> seen;
    const auto consider = [&](size_t index) {
        for (Cut cut : {Cut::kUnsyncedDropped, Cut::kEntriesKept})
            if (seen.insert({static_cast<int>(cut), model.Digest(cut)}).second) states.push_back({index, cut});
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        // The state is taken before the call is applied, matching a cut just before it. Every call
        // is applied, even one that changes nothing, because opens and seeks decide where later
        // writes and syncs go.
        if (ChangesBelow(calls[i], root)) consider(i);
        model.Apply(calls[i]);
    }
    consider(calls.size());
    return states;
}

}  // namespace crash
