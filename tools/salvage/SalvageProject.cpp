// The salvage of one project: refusals first, then SQLite's recovery on
// private copies, the new store built and planned, and only then, in a real
// run, the damaged files renamed aside, the new store put in place and
// production moved.
#include "salvage/Salvage.h"

#include <boost/make_shared.hpp>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "History.h"
#include "NewStore.h"
#include "PrivateCopy.h"
#include "Progress.h"
#include "Properties.h"
#include "RecoveredRows.h"
#include "SalvageTexts.h"
#include "ScratchFolder.h"
#include "StoreSwap.h"
#include "Terminal.h"
#include "krocore/config/Config.h"
#include "krocore/filesupport/NativeEntry.h"
#include "krostorage/Git.h"
#include "projectfolder/Layout.h"
#include "krostorage/ShallowFile.h"
#include "salvage/RecoverSQLite.h"

namespace fs = std::filesystem;

namespace hub {

namespace {

using krocore::filesupport::EntryKind;
using krocore::filesupport::KindOfEntry;
using krostorage::git::BranchValue;
using krostorage::git::RepoPtr;
using krostorage::git::Wrap;
using namespace salvage;

const krocore::utility::ImmutableString kProduction = krocore::utility::ImmutableString::CreateStatic(projectfolder::kProductionBranch);
const int kBusyMilliseconds = 100;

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
    RepoPtr repo = boost::make_shared<Wrap<git_repository>>();
    if (git_repository_open_bare(&repo->ptr, gitFolder.generic_u8string().c_str()) != 0)
        throw Refusal{"it is not a project folder: its git folder holds no repository (" + LastGitMessage() + ")"};
    return repo;
}

// One pass of SQLite's recovery over a private copy of the store, with or
// without the journals beside it.
struct Pass {
    fs::path copy;
    fs::path recovered;
    CopyReport made;      // what making the copy found and mended
    std::string failure;  // SQLite's recovery could not read it
};

void RecoverProgress(void* context, unsigned long long pagesRead, unsigned long long pages) {
    static_cast<Progress*>(context)->Count("SQLite's recovery", pagesRead, pages, "pages read");
}

Pass RunPass(const fs::path& folder, const fs::path& database, const std::vector<fs::path>& journals,
             Progress& progress) {
    Pass pass;
    MakeOwnerOnlySubfolder(folder);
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
        CopyFileBytes(journal, copy);
    }
    char message[512] = {};
    if (tandrels_recover_database(pass.copy.u8string().c_str(), pass.recovered.u8string().c_str(),
                                  TANDRELS_RECOVER_PLAIN_TABLES | TANDRELS_RECOVER_SMALL_CACHE, RecoverProgress,
                                  &progress, message, sizeof message) != 0)
        pass.failure = message;
    return pass;
}

// The new store under its scratch name, removed unless it was put in place.
class ScratchStore {
public:
    explicit ScratchStore(fs::path path) : mPath(std::move(path)) { Remove(); }
    ~ScratchStore() {
        if (!mPlaced) Remove();
    }
    ScratchStore(const ScratchStore&) = delete;
    ScratchStore& operator=(const ScratchStore&) = delete;
    const fs::path& Path() const { return mPath; }
    void Placed() { mPlaced = true; }

private:
    // Only a killed earlier run of this process id can have left one.
    void Remove() {
        for (const fs::path& journal : CompanionsOf(mPath)) krocore::filesupport::RemoveEntry(journal);
        if (KindOfEntry(mPath) != EntryKind::kNone) krocore::filesupport::RemoveEntry(mPath);
    }
    fs::path mPath;
    bool mPlaced = false;
};

std::string Shown(const fs::path& path, const fs::path& projectDir) {
    const fs::path relative = path.lexically_relative(projectDir);
    return ConsoleText((relative.empty() ? path : relative).generic_u8string());
}

class Salvage {
public:
    Salvage(const fs::path& projectDir, const SalvageOptions& options, std::ostream& out, std::ostream& err)
        : mProject(projectDir), mGit(projectDir / "git"), mDatabase(mGit / krostorage::git::kObjectDatabaseName),
          mOptions(options), mOut(out), mErr(err),
          mProgress(out, out.rdbuf() == std::cout.rdbuf() && StandardOutputIsTerminal()) {}

    int Run();

private:
    void CheckFolder();
    bool StoreIsSound();
    bool SoundOnceRolledBack();
    void Recover(NewStore& store, const fs::path& scratch);
    void Report(const NewStore& store);
    int PutInPlace(ScratchStore& scratch);
    bool Moves() const;
    bool MoveProduction();

    const fs::path mProject, mGit, mDatabase;
    const SalvageOptions mOptions;
    std::ostream& mOut;
    std::ostream& mErr;
    Progress mProgress;  // on a terminal only
    BranchValue mOldValue;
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
    if (krostorage::git::BranchIsLocked(refs, kProduction))
        throw Refusal{"git/refs/heads/production.lock is there, so production cannot move: a writer holds it, or "
                      "one was killed holding it (remove it once nothing runs)"};
    if (!krostorage::git::ReadBranch(refs, kProduction, mOldValue))
        throw Refusal{"production cannot be read: " + LastGitMessage()};
}

bool Salvage::StoreIsSound() {
    const krostorage::git::ObjectTableCheck check =
        krostorage::git::CheckObjectTable(krocore::filesupport::Dir(mGit), kBusyMilliseconds);
    if (check.locked) throw Refusal{"the store is locked by another process"};
    return check.complete && check.problems.empty();
}

// A killed writer's journal beside a sound store is no damage: SQLite rolls
// it back the next time the store is opened for writing. Checked on a
// private copy, rolled back there, so that the store itself is only read.
bool Salvage::SoundOnceRolledBack() {
    if (JournalsOf(mDatabase).empty()) return false;
    ScratchFolder scratch;
    const fs::path copy = scratch.Path() / "rolled-back";
    std::string error;
    if (!krostorage::git::RollBackCopy(krocore::filesupport::Dir(mGit), copy, error)) return false;
    RestrictToOwner(copy);
    const krostorage::git::ObjectTableCheck check =
        krostorage::git::CheckObjectTable(krocore::filesupport::Dir(copy), kBusyMilliseconds);
    return check.complete && check.problems.empty();
}

void Salvage::Recover(NewStore& store, const fs::path& scratch) {
    const std::vector<fs::path> journals = JournalsOf(mDatabase);
    // With its journal SQLite first rolls back what a killed writer left
    // half done; without it, the file is read as it is. A damaged journal
    // can cost rows either way, so both are read and every object kept once.
    mPasses.push_back(RunPass(scratch / "as-found", mDatabase, journals, mProgress));
    if (!journals.empty()) mPasses.push_back(RunPass(scratch / "without-journal", mDatabase, {}, mProgress));
    for (Pass& pass : mPasses) {
        if (!pass.failure.empty()) continue;
        std::string error;
        std::string writeError;
        const bool read = ForEachRecoveredRow(
            pass.recovered,
            [&](const RecoveredRow& row) {
                if (writeError.empty()) store.Add(row, writeError);
            },
            [&](uint64_t done, uint64_t total) {
                if (done == 0) store.Expect(total);
                mProgress.Count("checking rows", done, total, "rows");
            },
            error);
        if (!writeError.empty()) throw std::runtime_error(writeError);
        if (!read) pass.failure = "what SQLite's recovery wrote cannot be read: " + error;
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
        if (!pass.failure.empty()) mOut << "; SQLite's recovery read nothing: " << ConsoleText(pass.failure);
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
    mOut << "production: was " << (mPlan.oldValue ? Hex(*mPlan.oldValue) : std::string("absent"));
    if (mPlan.oldValue && !mPlan.oldValueSurvived) mOut << " (lost)";
    mOut << (Moves() ? (dry ? ", would be " : ", now ") : ", stays at ") << Hex(*mPlan.newValue);
    if (mReadable) mOut << ", \"" << ConsoleText(name) << "\"";
    mOut << ", modified " << IsoUtc(mPlan.newTime);
    if (mPlan.fromWalk && mPlan.skipped)
        mOut << " (" << mPlan.skipped << " newer commit(s) passed over: their trees are not whole)";
    if (!mPlan.fromWalk && mPlan.oldValue)
        mOut << " (the walk back from the old value found no whole commit: the latest whole commit instead)";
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

bool Salvage::Moves() const { return !mPlan.oldValue || !git_oid_equal(&*mPlan.oldValue, &*mPlan.newValue); }

// Through the storage layer's compare-and-swap on the value read at the start.
bool Salvage::MoveProduction() {
    try {
        const RepoPtr repo = krostorage::git::SQLite3OdbBackend::OpenRepository(krocore::filesupport::Dir(mGit));
        krostorage::git::CommitPtr commit = boost::make_shared<Wrap<git_commit>>();
        return git_commit_lookup(&commit->ptr, repo->ptr, &*mPlan.newValue) == 0 &&
               krostorage::git::SetBranchToCommit(repo, kProduction, commit, mOldValue);
    } catch (const std::exception& e) {
        git_error_set_str(GIT_ERROR_REFERENCE, e.what());
        return false;
    }
}

int Salvage::PutInPlace(ScratchStore& scratch) {
    std::vector<git_oid> oldShallow;
    std::string error;
    if (!krostorage::git::ReadShallowFile(mGit, oldShallow, error)) oldShallow.clear();
    // Before the swap: a run cut short with the damaged store still in place
    // is simply run again, and then writes it anew.
    krostorage::git::WriteShallowFile(mGit, mPlan.shallow);
    SwapResult swap;
    if (!SwapInNewStore(mDatabase, scratch.Path(), UtcStampNow(), swap, error)) {
        mErr << "tandrels-hub: salvage failed for " << ConsoleText(mProject.u8string()) << ": " << ConsoleText(error);
        if (swap.keptAside.empty()) {
            krostorage::git::WriteShallowFile(mGit, oldShallow);
            mErr << "; nothing was changed\n";
        } else {
            mErr << "; renamed so far:";
            for (const fs::path& entry : swap.keptAside) mErr << " " << Shown(entry, mProject);
            mErr << " (rename them back to put the damaged store back)\n";
        }
        return 1;
    }
    scratch.Placed();
    mOut << "the damaged store is kept as " << Shown(swap.keptAside.front(), mProject);
    for (size_t i = 1; i < swap.keptAside.size(); ++i) mOut << ", its journal as " << Shown(swap.keptAside[i], mProject);
    mOut << "\n";

    if (Moves() && !MoveProduction()) {
        mErr << "tandrels-hub: the new store is in place, but production could not be moved to "
             << Hex(*mPlan.newValue) << ": " << ConsoleText(LastGitMessage())
             << "; once nothing holds its lock, write that id into git/refs/heads/production\n";
        return 1;
    }
    const krostorage::git::ObjectTableCheck check =
        krostorage::git::CheckObjectTable(krocore::filesupport::Dir(mGit), kBusyMilliseconds);
    if (!check.complete || !check.problems.empty()) {
        mErr << "tandrels-hub: the new store does not check clean:";
        for (const std::string& problem : check.problems) mErr << " " << ConsoleText(problem) << ";";
        mErr << "\n";
        return 1;
    }
    mOut << "store: " << check.rows << " rows, SQLite's integrity check ok\n";
    if (mReadable) mOut << "the recovery tool can now recover this project\n";
    return 0;
}

int Salvage::Run() {
    try {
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
        ScratchFolder scratch;
        // A real run builds the new store beside the damaged one, to be
        // renamed into place; a dry run builds it in the scratch folder.
        ScratchStore newStore(mOptions.dryRun ? scratch.Path() / "new.sqlite3"
                                              : mGit / (std::string(krostorage::git::kObjectDatabaseName) + ".salvage-" +
                                                        std::to_string(krocore::filesupport::CurrentProcessId())));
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
            Report(store);
        }  // the new store's connection is closed before any rename
        if (mOptions.dryRun) {
            mOut << "would keep the damaged store as git/odb.sqlite3.damaged-<UTC time>"
                 << (CompanionsOf(mDatabase).empty() ? "" : ", and its journal beside it likewise") << "\n";
            if (mReadable) mOut << "the recovery tool could then recover this project\n";
            return 0;
        }
        try {
            return PutInPlace(newStore);
        } catch (const std::exception& e) {
            mErr << "tandrels-hub: salvage of " << ConsoleText(mProject.u8string()) << " stopped part way: "
                 << ConsoleText(e.what()) << "; git/ shows which of the store's files were renamed\n";
            return 1;
        }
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

int SalvageProject(const fs::path& projectDir, const SalvageOptions& options, std::ostream& out, std::ostream& err) {
    const ObjectCacheOff cacheOff;
    return Salvage(projectDir, options, out, err).Run();
}

}  // namespace hub
