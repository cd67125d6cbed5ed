// The salvage of one project: refusals first, then SQLite's recovery on
// private copies, the new store built and planned, and only then, in a real
// run, a plan applied: production moved to a commit the new store holds, the
// damaged files renamed aside and the new store put in place. A run cut short
// anywhere leaves a state the next run finishes (projectfolder/StoreSwap.h).
#include "salvage/Salvage.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <exception>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "History.h"
#include "NewStore.h"
#include "PageRows.h"
#include "PrivateCopy.h"
#include "Progress.h"
#include "Properties.h"
#include "RecoveredRows.h"
#include "SalvageTexts.h"
#include "krocore/config/Config.h"
#include "krocore/filesupport/NativeEntry.h"
#include "krocore/filesupport/ScratchFolder.h"
#include "krocore/filesupport/ScratchName.h"
#include "krocore/process/StopRequest.h"
#include "krostorage/Git.h"
#include "projectfolder/FolderPlan.h"
#include "projectfolder/Layout.h"
#include "projectfolder/FolderState.h"
#include "projectfolder/StoreSwap.h"
#include "krostorage/ShallowFile.h"
#include "salvage/RecoverSQLite.h"

namespace fs = std::filesystem;

namespace hub {

namespace {

using krocore::filesupport::EntryKind;
using krocore::filesupport::KindOfEntry;
using krocore::filesupport::ScratchFolder;
using krostorage::git::BranchValue;
using krostorage::git::RepoPtr;
using krostorage::git::Wrap;
using namespace salvage;
using projectfolder::CompanionsOf;
using projectfolder::JournalsOf;

const krocore::utility::ImmutableString kProduction = krocore::utility::ImmutableString::CreateStatic(projectfolder::kProductionBranch);
const int kBusyMilliseconds = 100;
// The private folders' names in the temporary folder.
const char kScratchLead[] = "tandrels-salvage-";

// Salvage judges each commit and tree once and keeps a few bytes of what it
// found; libgit2's object cache would keep every one parsed, which made the
// peak memory of a large store grow several times faster than the store.
// Nor does it need libgit2 to hash again each object it reads back: every
// one was kept because its id is the hash of its body.
struct ObjectCacheOff {
    ObjectCacheOff() {
        git_libgit2_opts(GIT_OPT_ENABLE_CACHING, 0);
        git_libgit2_opts(GIT_OPT_ENABLE_STRICT_HASH_VERIFICATION, 0);
    }
    ~ObjectCacheOff() {
        git_libgit2_opts(GIT_OPT_ENABLE_CACHING, 1);
        git_libgit2_opts(GIT_OPT_ENABLE_STRICT_HASH_VERIFICATION, 1);
    }
    ObjectCacheOff(const ObjectCacheOff&) = delete;
    ObjectCacheOff& operator=(const ObjectCacheOff&) = delete;
};

struct Refusal {
    std::string why;
};

// The project's repository as libgit2 opens it (refs, HEAD), without its
// objects: enough to read and lock the branch.
RepoPtr OpenRefs(const fs::path& gitFolder) {
    const krocore::Result<RepoPtr> repo = projectfolder::OpenRefs(gitFolder);
    if (!repo) throw Refusal{"it is not a project folder: its git folder holds no repository (" + repo.error().cause + ")"};
    return *repo;
}

// One pass of SQLite's recovery over a private copy of the store, with or
// without the journals beside it.
struct Pass {
    fs::path copy;
    fs::path recovered;
    CopyReport made;             // what making the copy found and mended
    std::string failure;         // SQLite's recovery stopped, in its own words
    std::string unreadable;      // what SQLite's recovery wrote cannot be read
    uint64_t recoveredRows = 0;  // rows SQLite's recovery gave: handed over, or read back from what it wrote
    // The copy read page by page, where SQLite's recovery stopped or what it
    // wrote cannot be read.
    std::optional<PageRowsReport> pageByPage;
};

// The private copy (and copies of the journals beside the store) in `folder`.
Pass CopyForPass(const fs::path& folder, const fs::path& database, const std::vector<fs::path>& journals,
                 Progress& progress) {
    Pass pass;
    krocore::filesupport::MakeOwnerOnlySubfolder(folder);
    pass.copy = folder / "odb.sqlite3";
    pass.recovered = folder / "recovered.sqlite3";
    pass.made = MakePrivateCopy(database, pass.copy, [&](uint64_t done, uint64_t total) {
        progress.Count("copying the store", done, total, "pages");
    });
    if (pass.made.pageSize == 0)
        throw Refusal{"git/odb.sqlite3 holds nothing SQLite can read: its header is not SQLite's and not one page "
                      "of it looks like a page SQLite writes"};
    for (const fs::path& journal : journals) {
        fs::path copy = pass.copy;
        copy += journal.filename().u8string().substr(database.filename().u8string().size());
        krocore::filesupport::CopyToOwnerOnlyFile(journal, copy);
    }
    return pass;
}

// What SQLite's recovery hands its rows and its progress to.
struct RecoveryFeed {
    const std::function<void(const RecoveredRow&)>& add;
    Progress& progress;
    uint64_t& rows;
    std::exception_ptr failure;  // what `add` threw, taken across SQLite's C frames
};

void CountPagesRead(void* context, unsigned long long pagesRead, unsigned long long pages) {
    static_cast<RecoveryFeed*>(context)->progress.Count("SQLite's recovery", pagesRead, pages, "pages read");
}

int FeedRow(void* context, const tandrels_recover_row* read) noexcept {
    RecoveryFeed& feed = *static_cast<RecoveryFeed*>(context);
    RecoveredRow row;
    row.id = read->id;
    row.idBytes = read->idBytes;
    row.type = read->type;
    row.size = read->size;
    row.data = read->data;
    row.dataBytes = read->dataBytes;
    row.dataIsBlob = read->dataIsBlob != 0;
    try {
        ++feed.rows;
        feed.add(row);
        return 0;
    } catch (...) {
        feed.failure = std::current_exception();
        return 1;  // the recovery stops here
    }
}

// SQLite's recovery of the pass's copy, each row of "objects" handed to
// `add` as it is read, never written out and read back; rows of lost
// tables are read afterwards from what the recovery wrote.
void RecoverPass(Pass& pass, const std::function<void(const RecoveredRow&)>& add, Progress& progress) {
    RecoveryFeed feed{add, progress, pass.recoveredRows, nullptr};
    char message[512] = {};
    const int rc = tandrels_recover_database(pass.copy.u8string().c_str(), pass.recovered.u8string().c_str(),
                                             TANDRELS_RECOVER_PLAIN_TABLES | TANDRELS_RECOVER_SMALL_CACHE,
                                             CountPagesRead, &feed, FeedRow, &feed, message, sizeof message);
    if (feed.failure) std::rethrow_exception(feed.failure);
    if (rc != 0) pass.failure = message;
}

// The new store under its scratch name, removed unless the plan that puts it
// in place began.
// Salvage holds the hub's lock, so any other scratch store is a killed run's.
class ScratchStore {
public:
    ScratchStore(const fs::path& gitFolder, fs::path path) : mPath(std::move(path)) {
        for (const fs::path& dead : projectfolder::SalvageScratches(gitFolder)) Remove(dead);
        Remove(mPath);
    }
    ~ScratchStore() {
        if (!mKept) Remove(mPath);
    }
    ScratchStore(const ScratchStore&) = delete;
    ScratchStore& operator=(const ScratchStore&) = delete;
    const fs::path& Path() const { return mPath; }
    void Keep() { mKept = true; }

private:
    static void Remove(const fs::path& path) {
        for (const fs::path& journal : CompanionsOf(path)) krocore::filesupport::RemoveEntry(journal);
        if (KindOfEntry(path) != EntryKind::kNone) krocore::filesupport::RemoveEntry(path);
    }
    fs::path mPath;
    bool mKept = false;
};

std::string Shown(const fs::path& path, const fs::path& projectDir) {
    const fs::path relative = path.lexically_relative(projectDir);
    return ConsoleText((relative.empty() ? path : relative).generic_u8string());
}

class Salvage {
public:
    Salvage(const fs::path& projectDir, const SalvageOptions& options, const SalvageProgress& progress)
        : mProject(projectDir), mGit(projectDir / "git"), mDatabase(mGit / krostorage::git::kObjectDatabaseName),
          mOptions(options), mProgress(progress) {}

    SalvageReport Run() {
        SalvageReport report;
        report.status = Go();
        report.lines = mOut.str();
        report.problem = mErr.str();
        return report;
    }

private:
    int Go();

    void CheckFolder();
    bool StoreIsSound();
    bool SoundOnceRolledBack();
    void Recover(NewStore& store, const fs::path& scratch);
    void Report(const NewStore& store);
    int FinishSwap(const projectfolder::HalfDoneSwap& swap);
    bool PlanLock(const NewStore& store);
    projectfolder::Plan PlanPutInPlace(const ScratchStore& scratch, const std::string& stamp) const;
    int PutInPlace(ScratchStore& scratch);
    bool Moves() const;
    void WriteKeptAside(const std::string& stamp);
    int CheckPlaced();

    const fs::path mProject, mGit, mDatabase;
    const SalvageOptions mOptions;
    // The report's lines and its problem, as they are made; the caller shows them.
    std::ostringstream mOut;
    std::ostringstream mErr;
    Progress mProgress;
    BranchValue mOldValue;
    std::optional<git_oid> mLockValue;  // what a production.lock that was there holds
    bool mFinishFromLock = false;       // the lock is a move cut short that goes to the new value
    bool mLockAside = false;            // the lock names a lost commit: kept aside with the damaged store
    std::vector<Pass> mPasses;
    HistoryPlan mPlan;
    bool mReadable = false;  // the new value's properties decode
};

void Salvage::CheckFolder() {
    if (KindOfEntry(mGit) != EntryKind::kFolder) throw Refusal{"it is not a project folder: it has no git folder"};
    const RepoPtr refs = OpenRefs(mGit);
    const EntryKind store = KindOfEntry(mDatabase);
    if (store == EntryKind::kNone) throw Refusal{"there is no store in it (no git/odb.sqlite3)"};
    if (store != EntryKind::kRegular) throw Refusal{"git/odb.sqlite3 is not a plain file"};
    const fs::path lock = krostorage::git::BranchLockPath(mGit, projectfolder::kProductionBranch);
    if (KindOfEntry(lock) != EntryKind::kNone) {
        // A lock holding a commit id is a move that a writer (the tool, an
        // earlier salvage) was killed in; what it names decides, once the
        // surviving objects are known, whether it is finished or kept aside.
        git_oid value;
        if (!krostorage::git::ReadBranchValueFile(lock, value))
            throw Refusal{"git/refs/heads/production.lock is there and holds no commit id, so production cannot move: "
                          "a writer holds it, or one was killed holding it (remove it once nothing runs)"};
        mLockValue = value;
    }
    if (!krostorage::git::ReadBranch(refs, kProduction, mOldValue))
        throw Refusal{"production cannot be read: " + LastGitMessage()};
}

bool Salvage::StoreIsSound() {
    const krostorage::git::ObjectTableCheck check = krostorage::git::CheckObjectTable(
        krocore::filesupport::Dir(mGit), kBusyMilliseconds, krostorage::git::CheckExtent::kFirstProblem);
    if (check.locked) throw Refusal{"the store is locked by another process"};
    return check.complete && check.problems.empty();
}

// A killed writer's journal beside a sound store is no damage: SQLite rolls
// it back the next time the store is opened for writing. Checked on a
// private copy, rolled back there, so that the store itself is only read.
bool Salvage::SoundOnceRolledBack() {
    if (JournalsOf(mDatabase).empty()) return false;
    ScratchFolder scratch(kScratchLead);
    const fs::path copy = scratch.Path() / "rolled-back";
    std::string error;
    if (!krostorage::git::RollBackCopy(krocore::filesupport::Dir(mGit), copy, error)) return false;
    const krostorage::git::ObjectTableCheck check = krostorage::git::CheckObjectTable(
        krocore::filesupport::Dir(copy), kBusyMilliseconds, krostorage::git::CheckExtent::kFirstProblem);
    return check.complete && check.problems.empty();
}

void Salvage::Recover(NewStore& store, const fs::path& scratch) {
    const std::vector<fs::path> journals = JournalsOf(mDatabase);
    // With its journal SQLite first rolls back what a killed writer left
    // half done; without it, the file is read as it is. A damaged journal
    // can cost rows either way, so both are read and every object kept once.
    mPasses.push_back(CopyForPass(scratch / "as-found", mDatabase, journals, mProgress));
    if (!journals.empty()) mPasses.push_back(CopyForPass(scratch / "without-journal", mDatabase, {}, mProgress));
    for (Pass& pass : mPasses) {
        std::string writeError;
        const auto add = [&](const RecoveredRow& row) {
            if (writeError.empty()) store.Add(row, writeError);
        };
        // Each row is on a table leaf: room for as many as the copy's leaves hold.
        store.Expect(pass.made.leafCells);
        RecoverPass(pass, add, mProgress);
        // The rows of lost tables, and what SQLite's recovery wrote before it stopped.
        if (pass.failure.empty() || KindOfEntry(pass.recovered) == EntryKind::kRegular) {
            std::string error;
            const bool read = ForEachRecoveredRow(
                pass.recovered,
                [&](const RecoveredRow& row) {
                    ++pass.recoveredRows;
                    add(row);
                },
                [&](uint64_t done, uint64_t total) { mProgress.Count("checking rows", done, total, "rows"); },
                error);
            if (!read && pass.failure.empty()) pass.unreadable = error;
        }
        if (!pass.failure.empty() || !pass.unreadable.empty())
            pass.pageByPage = ForEachPageRow(pass.copy, add, [&](uint64_t done, uint64_t total) {
                mProgress.Count("reading page by page", done, total, "pages read");
            });
        if (!writeError.empty()) throw std::runtime_error(writeError);
    }
    std::string error;
    if (!store.Commit(error)) throw std::runtime_error(error);
}

void Salvage::Report(const NewStore& store) {
    mProgress.Clear();
    const bool dry = mOptions.dryRun;
    mOut << "salvage of " << ConsoleText(mProject.u8string()) << (dry ? " (dry run: nothing is changed)" : "")
         << "\n";
    for (size_t i = 0; i < mPasses.size(); ++i) {
        const Pass& pass = mPasses[i];
        mOut << "read: a private copy of git/odb.sqlite3";
        if (mPasses.size() > 1) mOut << (i == 0 ? " with its journal" : " without its journal");
        if (pass.made.headerRebuilt)
            mOut << "; its file header was not SQLite's and was rebuilt (page size " << pass.made.pageSize << ")";
        if (pass.made.cellsDropped)
            mOut << "; " << pass.made.cellsDropped << " cell(s) of " << pass.made.pagesWithDroppedCells
                 << " page(s) left out (their claimed size or place cannot be in the file)";
        if (pass.pageByPage) {
            if (!pass.failure.empty()) {
                mOut << "; SQLite's recovery stopped";
                if (pass.recoveredRows) mOut << " after " << pass.recoveredRows << " row(s)";
                mOut << ": " << ConsoleText(pass.failure);
            } else {
                mOut << "; what SQLite's recovery wrote cannot be read: " << ConsoleText(pass.unreadable);
            }
            const PageRowsReport& read = *pass.pageByPage;
            if (read.pageSize == 0) {
                mOut << "; nor can the copy be read page by page (its header is not SQLite's)";
            } else {
                mOut << "; salvage read the copy page by page instead: " << read.rows << " row(s) of "
                     << read.leaves << " table page(s)";
                if (read.undecoded) mOut << ", " << read.undecoded << " cell(s) left out (they cannot be read as a row)";
            }
        }
        mOut << "\n";
    }
    const RowCounts& rows = store.Counts();
    mOut << "rows: " << rows.read << " read, " << rows.kept << " kept, " << rows.dropped
         << " dropped (not an object whose id is the hash of its type and body)";
    if (rows.duplicates) mOut << ", " << rows.duplicates << " read twice";
    mOut << "\n";
    mOut << "commits: " << store.Commits().size() << " kept (" << mPlan.wholeCommits << " whole), "
         << mPlan.lostCommits << " lost (named by a kept commit or by production, but gone)\n";

    std::string name, problem;
    mReadable = ReadPropertiesName(store.Repo(), *mPlan.newValue, name, problem);
    mOut << "production: was " << (mOldValue.exists ? Hex(mOldValue.id) : std::string("absent"));
    if (!mFinishFromLock && mPlan.oldValue && !mPlan.oldValueSurvived) mOut << " (lost)";
    mOut << (Moves() ? (dry ? ", would be " : ", now ") : ", stays at ") << Hex(*mPlan.newValue);
    if (mReadable) mOut << ", \"" << ConsoleText(name) << "\"";
    mOut << ", modified " << IsoUtc(mPlan.newTime);
    if (mPlan.fromWalk && mPlan.skipped)
        mOut << " (" << mPlan.skipped << " newer commit(s) passed over: their trees are not whole)";
    if (!mPlan.fromWalk && mPlan.oldValue)
        mOut << " (the walk back from the old value found no whole commit: the latest whole commit instead)";
    if (mFinishFromLock) mOut << " (the move a killed writer left in git/refs/heads/production.lock)";
    mOut << "\n";
    mOut << "history: " << mPlan.historyCommits << " commit(s) on production";
    if (!mPlan.shallow.empty())
        mOut << "; it ends at " << mPlan.shallow.size() << " commit(s) whose parents are gone or lost part of their tree"
             << (dry ? ", to be listed in git/shallow" : ", listed in git/shallow");
    mOut << "\n";
    if (!mReadable)
        mOut << "warning: production's properties cannot be read (" << ConsoleText(problem)
             << "), so the recovery tool will not recover this project\n";
}

bool Salvage::Moves() const { return !mOldValue.exists || !git_oid_equal(&mOldValue.id, &*mPlan.newValue); }

// A lock a writer was killed in: the move it holds is finished when it goes
// where salvage would move production anyway, or when it goes on from
// production to a commit that survived whole (a recovery cut short just
// before its last rename); one naming a commit that is lost is kept aside
// with the damaged store. Any other lock is a writer's that may still run.
bool Salvage::PlanLock(const NewStore& store) {
    if (!mLockValue) return true;
    if (!store.Graph().Kept(*mLockValue)) {
        mLockAside = Moves();
        return true;
    }
    if (git_oid_equal(&*mLockValue, &*mPlan.newValue)) {
        mFinishFromLock = true;
        return true;
    }
    Wrap<git_commit> commit;
    if (mOldValue.exists && git_commit_lookup(&commit.ptr, store.Repo()->ptr, &*mLockValue) == 0 &&
        git_commit_parentcount(commit.ptr) > 0 && git_oid_equal(git_commit_parent_id(commit.ptr, 0), &mOldValue.id)) {
        HistoryPlan fromLock;
        PlanHistory(store, *mLockValue, fromLock, nullptr);
        if (fromLock.newValue &&
            git_oid_equal(&*fromLock.newValue, &*mLockValue)) {
            mPlan = fromLock;
            mFinishFromLock = true;
            return true;
        }
    }
    return false;
}

projectfolder::Plan Salvage::PlanPutInPlace(const ScratchStore& scratch, const std::string& stamp) const {
    projectfolder::Plan plan;
    const std::vector<git_oid> shallow = mPlan.shallow;
    const fs::path git = mGit;
    plan.Add({projectfolder::WriteShallow{git, shallow},
              shallow.empty() ? "remove git/shallow" : "write git/shallow (" + std::to_string(shallow.size()) + " commit(s))",
              projectfolder::OnFailure::kNextProject,
              {}});
    const fs::path lock = krostorage::git::BranchLockPath(mGit, projectfolder::kProductionBranch);
    if (mLockAside) {
        const fs::path kept = projectfolder::KeptAsidePath(mGit / lock.filename(), stamp);
        plan.Add(projectfolder::RenameStep("keep git/refs/heads/production.lock, which names the lost commit " +
                                               Hex(*mLockValue) + ", as git/" + kept.filename().u8string(),
                                           lock, kept));
    }
    // production names a commit of the new store before that store takes the
    // live name: a run cut short after the move finds the damaged store
    // still in place, and salvages it again from the new value.
    if (mFinishFromLock)
        plan.Add(projectfolder::FinishBranchMoveStep("move production to " + Hex(*mPlan.newValue) +
                                                         " as the lock a killed writer left holds it",
                                                     mGit, projectfolder::kProductionBranch, lock, mOldValue));
    else if (Moves())
        plan.Add(projectfolder::MoveBranchStep("move production to " + Hex(*mPlan.newValue), mGit,
                                               projectfolder::kProductionBranch, mOldValue, *mPlan.newValue));
    // Values a killed move of an earlier salvage left on the way to the same commit.
    for (const fs::path& value : krostorage::git::LeftBranchValues(mGit, projectfolder::kProductionBranch)) {
        git_oid id;
        // One without an id is a move killed before it wrote its value.
        if (!krostorage::git::ReadBranchValueFile(value, id) || git_oid_equal(&id, &*mPlan.newValue))
            plan.Add(projectfolder::RemoveStep("remove git/" + value.filename().u8string() +
                                                   ", the value of a move a killed salvage began",
                                               value));
    }
    projectfolder::AddStoreSwapSteps(plan, mGit, scratch.Path(), stamp);
    return plan;
}

void Salvage::WriteKeptAside(const std::string& stamp) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(mGit, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().u8string();
        if (projectfolder::IsKeptAsideName(name) && name.size() >= stamp.size() &&
            name.compare(name.size() - stamp.size(), stamp.size(), stamp) == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const bool aStore = projectfolder::IsKeptAsideStoreName(a), bStore = projectfolder::IsKeptAsideStoreName(b);
        return aStore != bStore ? aStore : a < b;
    });
    for (size_t i = 0; i < names.size(); ++i)
        mOut << (i == 0 ? "the damaged store is kept as git/" : ", its journal as git/") << ConsoleText(names[i]);
    if (!names.empty()) mOut << "\n";
}

int Salvage::PutInPlace(ScratchStore& scratch) {
    const std::string stamp = UtcStampNow();
    const projectfolder::Plan plan = PlanPutInPlace(scratch, stamp);
    // Every state between two steps is one the next run goes on from, so a
    // stop may fall between any two.
    const projectfolder::Applied applied =
        projectfolder::ApplyPlan(plan, nullptr, [] { return krocore::process::StopStatus() != 0; });
    const char* const goesOn = "; the steps before it are done, and running salvage again goes on from here\n";
    // Once a step is done the scratch store is the plan's: after the damaged
    // store is renamed aside it is the only store there is, and the next run
    // puts it in place (or removes it, a dead run's, beside a live store).
    if (applied.done > 0) scratch.Keep();
    if (applied.stopped) {
        mErr << "tandrels-hub: salvage of " << ConsoleText(mProject.u8string()) << " stopped by "
             << krocore::process::StopCause() << " before: " << ConsoleText(plan.Steps()[applied.done].text)
             << (applied.done == 0 ? "; nothing was changed\n" : goesOn);
        return krocore::process::StopStatus();
    }
    if (applied.failure) {
        mErr << "tandrels-hub: salvage of " << ConsoleText(mProject.u8string()) << " stopped: cannot "
             << ConsoleText(applied.failure->step) << ": " << ConsoleText(applied.failure->cause)
             << (applied.done == 0 ? "; nothing was changed\n" : goesOn);
        return 1;
    }
    WriteKeptAside(stamp);
    return CheckPlaced();
}

// The closing line: what the folder is now, as the one classifier tells it.
std::string WhatComesNext(const fs::path& project, bool dryRun) {
    const projectfolder::FolderRead read = projectfolder::ReadFolder(project, projectfolder::StoreAccess::kReadOnly);
    const projectfolder::FolderState state = projectfolder::Classify(read.facts);
    if (state == projectfolder::FolderState::kRecovered || state == projectfolder::FolderState::kBetaNameTaken)
        return "the project was recovered already: production keeps its recovery commit, and nothing is left to do";
    if (read.facts.syncAside != krocore::filesupport::EntryKind::kNone && dryRun)
        return "the project was recovered already: production would keep its recovery commit";
    const std::string next = projectfolder::GoesOnWith(state);
    if (next == "the recovery tool")
        return dryRun ? "the recovery tool could then recover this project" : "the recovery tool can now recover this project";
    const projectfolder::StateWords words = projectfolder::Word(state, read.facts);
    return std::string("the project is ") + words.state + (words.why.empty() ? "" : ": " + words.why);
}

int Salvage::CheckPlaced() {
    const krostorage::git::ObjectTableCheck check =
        krostorage::git::CheckObjectTable(krocore::filesupport::Dir(mGit), kBusyMilliseconds);
    if (!check.complete || !check.problems.empty()) {
        mErr << "tandrels-hub: the new store does not check clean:";
        for (const std::string& problem : check.problems) mErr << " " << ConsoleText(problem) << ";";
        mErr << "\n";
        return 1;
    }
    mOut << "store: " << check.rows << " rows, SQLite's integrity check ok\n";
    if (mReadable) mOut << WhatComesNext(mProject, false) << "\n";
    return 0;
}

// A swap a killed salvage began: production already names a commit of the
// new store, which only has to take the live name.
int Salvage::FinishSwap(const projectfolder::HalfDoneSwap& swap) {
    mOut << "salvage of " << ConsoleText(mProject.u8string()) << (mOptions.dryRun ? " (dry run: nothing is changed)" : "")
         << "\n";
    mOut << "an earlier salvage was cut short after it kept the damaged store aside; its new store "
         << Shown(swap.scratch, mProject) << " goes in place\n";
    projectfolder::Plan plan;
    projectfolder::AddStoreSwapSteps(plan, mGit, swap.scratch, swap.stamp);
    if (mOptions.dryRun) {
        for (const projectfolder::Step& step : plan.Steps()) mOut << "would " << ConsoleText(step.text) << "\n";
        return 0;
    }
    const projectfolder::Applied applied = projectfolder::ApplyPlan(plan, nullptr, nullptr);
    if (applied.failure) {
        mErr << "tandrels-hub: salvage of " << ConsoleText(mProject.u8string()) << " stopped: cannot "
             << ConsoleText(applied.failure->step) << ": " << ConsoleText(applied.failure->cause)
             << "; running salvage again goes on from here\n";
        return 1;
    }
    WriteKeptAside(swap.stamp);
    mReadable = true;
    return CheckPlaced();
}

int Salvage::Go() {
    try {
        krocore::filesupport::RemoveDeadRunsFolders(kScratchLead);
        // Salvage holds the hub's lock: a whole-file write of a killed run
        // (its shallow file) is nobody's any more.
        if (!mOptions.dryRun)
            for (const fs::path& dead : krocore::filesupport::DeadRunsScratch(mGit, krocore::filesupport::kPartialMark))
                krocore::filesupport::RemoveEntry(dead);
        if (KindOfEntry(mDatabase) == EntryKind::kNone) {
            if (const std::optional<projectfolder::HalfDoneSwap> swap = projectfolder::FindHalfDoneSwap(mGit))
                return FinishSwap(*swap);
        } else if (!mOptions.dryRun) {
            // With a live store, a killed run's scratch store is only that: a
            // build cut short, or the second name a rename by link and unlink
            // left when cut short between the two.
            for (const fs::path& dead : krocore::filesupport::DeadRunsScratch(mGit, krocore::filesupport::kSalvageMark)) {
                for (const fs::path& journal : CompanionsOf(dead)) krocore::filesupport::RemoveEntry(journal);
                krocore::filesupport::RemoveEntry(dead);
            }
        }
        CheckFolder();
        if (StoreIsSound()) {
            mOut << "the store of " << ConsoleText(mProject.u8string()) << " is sound: nothing to salvage\n";
            return 0;
        }
        if (SoundOnceRolledBack()) {
            mOut << "the store of " << ConsoleText(mProject.u8string())
                 << " holds an interrupted write that SQLite rolls back the next time it is opened for writing; "
                    "rolled back, it is sound: nothing to salvage\n";
            return 0;
        }
        ScratchFolder scratch(kScratchLead);
        // A real run builds the new store beside the damaged one, to be
        // renamed into place; a dry run builds it in the scratch folder.
        ScratchStore newStore(mGit, mOptions.dryRun ? scratch.Path() / "new.sqlite3"
                                                    : projectfolder::SalvageScratchPath(mGit));
        {
            NewStore store(mGit, newStore.Path());
            Recover(store, scratch.Path());
            std::optional<git_oid> oldValue;
            if (mOldValue.exists) oldValue = mOldValue.id;
            const auto judged = [&](uint64_t done, uint64_t total) {
                mProgress.Count("history", done, total, "commits judged");
            };
            PlanHistory(store, oldValue, mPlan, judged);
            if (!mPlan.newValue)
                throw Refusal{"no commit survived whole (" + std::to_string(store.Counts().kept) +
                              " object(s) kept of " + std::to_string(store.Counts().read) +
                              " rows read), so production would have nothing to point at"};
            if (!PlanLock(store))
                throw Refusal{"git/refs/heads/production.lock holds " + Hex(*mLockValue) +
                              ", a move salvage cannot finish: a writer holds it, or one was killed holding it "
                              "(remove it once nothing runs)"};
            Report(store);
        }  // the new store's connection is closed before any rename
        // The last point at which a stop leaves the damaged store untouched.
        if (krocore::process::StopStatus() != 0) {
            mErr << "tandrels-hub: salvage of " << ConsoleText(mProject.u8string()) << " stopped by "
                 << krocore::process::StopCause()
                 << " once the store was read; nothing was changed, and running salvage again starts over\n";
            return krocore::process::StopStatus();
        }
        if (mOptions.dryRun) {
            const projectfolder::Plan plan = PlanPutInPlace(newStore, UtcStampNow());
            for (const projectfolder::Step& step : plan.Steps())
                mOut << "would " << ConsoleText(step.text) << "\n";
            if (mReadable) mOut << WhatComesNext(mProject, true) << "\n";
            return 0;
        }
        return PutInPlace(newStore);
    } catch (const Refusal& refusal) {
        mProgress.Clear();
        mErr << "tandrels-hub: salvage refused for " << ConsoleText(mProject.u8string()) << ": " << refusal.why
             << "; nothing was changed\n";
        return 1;
    } catch (const std::exception& e) {
        mProgress.Clear();
        mErr << "tandrels-hub: salvage failed for " << ConsoleText(mProject.u8string()) << ": "
             << ConsoleText(e.what()) << "; nothing was changed\n";
        return 1;
    }
}

}  // namespace

SalvageReport SalvageProject(const fs::path& projectDir, const SalvageOptions& options,
                             const SalvageProgress& progress) {
    const ObjectCacheOff cacheOff;
    return Salvage(projectDir, options, progress).Run();
}

}  // namespace hub
