// What a project folder is, told once: ReadFolder looks at the disk (and at
// the store only as far as a state needs it) and gives the facts; Classify,
// pure, gives the one state every command switches on: the recovery tool acts
// on it, `status` words it, undo and salvage refuse or go on from it. Each
// state names the one command that goes on from it, so no two commands send
// the user to each other.
#pragma once

#include <git2.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "krocore/filesupport/NativeEntry.h"
#include "krocore/utility/Failure.h"
#include "krostorage/Git.h"
#include "projectfolder/RecoveryMarks.h"
#include "projectfolder/StoreSwap.h"
#include "projectfolder/StoredSession.h"

namespace projectfolder {

enum class FolderState {
    kNotAProject,         // no live sync database and nothing set aside
    kToBeRecovered,       // a live sync database, a sound store, properties that decode: the tool recovers it
    kRecorded,            // the same, with the info file of a run that stopped before setting aside
    kUndone,              // the same, given back by undo
    kHalfRenamed,         // a set-aside pair's two names are one file (a rename by link and unlink, cut short)
    kSalvageToFinish,     // no live store: a salvage's swap was cut short
    kMoveToFinish,        // the tool was cut short before moving production: it finishes
    kSetAsideToGiveBack,  // the tool set it aside with nothing it can finish: sync state back, recovered afresh
    kBetaToRename,        // recovered, still named ".kv", and ".kv2" is free
    kBetaNameTaken,       // recovered, still named ".kv", and ".kv2" is another folder's
    kRecovered,           // recovered; nothing is left to do
    kStoreDamaged,        // live, but the store cannot be opened or its pages are damaged
    kStoreHeld,           // live, but another program holds the store
    kStoreReadOnly,       // live, but the store cannot be written (a read-only file or mount)
    kStoreUnfinished,     // live, and a killed writer's journal waits beside the store (status only; the tool rolls it back)
    kNotDecoded,          // live, but the properties cannot be read or do not decode
    kRefused,             // live, but the project is not one the tool may change (links out of it, a HEAD off production)
    kStoreUnreadable,     // set aside, but the store cannot be read
    kStuck,               // set aside without a recovery commit, and no run of the tool left it so
};

// The branch lock's verdict, told once for every command.
enum class LockVerdict {
    kNone,      // no lock
    kOurs,      // a move of the tool's: its content is a recovery commit of this folder's
    kOursLost,  // the tool's move whose commit went with a damaged store (salvage keeps what survives)
    kNotOurs,   // anyone else's: never touched
};

// A value file a move of the tool's left beside the store.
struct LeftValue {
    std::filesystem::path path;
    bool ownOnTop = false;  // it names this folder's recovery commit, whose parent production holds
    git_oid id{};           // what it names (all zero when it holds no id)
};

// What the store says, read only as far as a state needs it.
enum class StoreLook {
    kNotLooked,        // the folder is cut short in a way that needs no store to tell
    kMissing,          // no git folder
    kOpened,
    kDamaged,          // cannot be opened, or its pages are damaged
    kHeld,             // another program holds it
    kUnfinishedWrite,  // a killed writer's journal (read-only looks only)
    kReadOnly,         // opened for writing, it is read-only
};

struct FolderFacts {
    std::filesystem::path dir;
    std::string folderName;
    // The folder's entry as it was read: a folder swapped for another (or
    // for a link) before the writes is caught by comparing it again.
    krocore::filesupport::EntryIdentity identity;
    // Entries, seen without following links.
    bool liveSync = false;  // "sync.sqlite3" is a regular file, or a link to one
    bool gitFolder = false; // there is an entry "git"
    krocore::filesupport::EntryKind syncAside = krocore::filesupport::EntryKind::kNone;
    krocore::filesupport::EntryKind deleted = krocore::filesupport::EntryKind::kNone;
    krocore::filesupport::EntryKind deletedAside = krocore::filesupport::EntryKind::kNone;
    krocore::filesupport::EntryKind recoveryInfo = krocore::filesupport::EntryKind::kNone;
    bool undoneMark = false;   // undo kept "recovery_info.txt" as "undone_recovery_info.txt"
    bool betaNameFree = false; // a ".kv" folder whose ".kv2" name is free
    std::vector<std::filesystem::path> halfRenamed;  // HalfRenamedAsideNames
    std::optional<HalfDoneSwap> halfSwap;
    std::vector<std::filesystem::path> ownScratch;   // the tool's scratch entries (OwnScratchEntries)
    std::vector<std::string> unsafe;                 // why the folder may not be changed (links out of it)
    std::string comment;                             // the recovery comment of "recovery_info.txt"
    // The store.
    StoreLook store = StoreLook::kNotLooked;
    std::vector<std::string> storeProblems;  // kDamaged, kHeld, kUnfinishedWrite: SQLite's words
    bool storeUnopenable = false;            // kDamaged: the store could not be opened at all
    bool productionRead = false;
    krostorage::git::BranchValue production;
    std::string productionError;
    std::vector<LeftValue> values;
    bool lockPresent = false;
    bool lockOwnCommit = false;     // its content is this folder's recovery commit
    bool lockOnTop = false;         // ... whose parent production holds
    bool lockNamesNoObject = false; // its content is an id the store does not hold
    std::filesystem::path lock;
    git_oid lockId{};               // what the lock names (all zero when it holds no id)
    bool keptLockLost = false;      // a lock salvage kept aside names no object of the store
    int recovery = 0;               // FindRecoveryCommit: 1 found, 0 none, -1 unreadable
    RecoveryCommit recoveryCommit;
    std::string recoveryError;
    // A folder with a live sync database: its session, or why it cannot be read.
    std::optional<krocore::Result<Session>> session;
};

// How ReadFolder opens the store.
enum class StoreAccess {
    kForWriting,  // the recovery tool: the store it then writes its commit into
    kReadOnly,    // status, salvage, a dry run: nothing is created or changed
    kEntriesOnly, // undo: the folder's entries alone; the store is not opened (it reads it its own way)
};

struct FolderRead {
    FolderFacts facts;
    krostorage::git::RepoPtr repo;  // the open store, when facts.store is kOpened
};

// Looks at the folder; changes nothing but what opening the store for
// writing may (SQLite rolls back a killed writer's journal).
FolderRead ReadFolder(const std::filesystem::path& projectDir, StoreAccess access);

// Pure: the facts' one state.
LockVerdict JudgeLock(const FolderFacts& facts);
FolderState Classify(const FolderFacts& facts);

// The entries of the tool's own that nothing waits on in that state: value
// files and a lock of its own not needed any more, its scratch entries.
std::vector<std::filesystem::path> OwnLeftovers(const FolderFacts& facts, FolderState state);
// The value file or lock a kMoveToFinish folder is finished from.
std::filesystem::path FinishFrom(const FolderFacts& facts);
// The commit a value file or the lock of the folder names (all zero when none).
git_oid NamedBy(const FolderFacts& facts, const std::filesystem::path& valueOrLock);

// The first cause the facts hold of why a folder cannot go on: a link out of
// it, the store's problem, the session's or the branch's failure.
std::string Why(const FolderFacts& facts);

// The state in status's words: what it is ("to be recovered", "damaged",
// ...), and what the next run of the tool does with it, naming the command
// that goes on when that is not the tool.
struct StateWords {
    const char* state;
    std::string why;  // empty when nothing need be said
};
StateWords Word(FolderState state, const FolderFacts& facts);

// The command that goes on from `state`: "the recovery tool", "tandrels-hub
// undo", "tandrels-hub salvage", "tandrels-hub status", or empty when nothing
// is left to do.
const char* GoesOnWith(FolderState state);

}  // namespace projectfolder
