// The recovery of one project folder, from the skip test to the beta upgrade.
#include "rescue.h"

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console.h"
#include "krocore/filesupport/File.h"
#include "krocore/filesupport/NativeEntry.h"
#include "krostorage/Git.h"
#include "krostorage/GitReport.h"
#include "lifted.h"
#include "localtime.h"
#include "projectfolder/Interrupted.h"
#include "projectfolder/FolderPlan.h"
#include "projectfolder/FolderState.h"
#include "projectfolder/Layout.h"
#include "projectfolder/StoreSwap.h"
#include "resume.h"

namespace tandrels {

using boost::posix_time::ptime;
using krocore::UTF16String;
using krocore::UTF8String;
using krocore::filesupport::Dir;
using krocore::filesupport::File;
using krostorage::git::RepoPtr;
using krocore::utility::AsciiToUTF16;

const UTF16String kSyncFilename = AsciiToUTF16(projectfolder::kSyncAside.live);
const UTF16String kPreRecoverySyncFilename = AsciiToUTF16(projectfolder::kSyncAside.aside);
const UTF16String kDeletedFilename = AsciiToUTF16(projectfolder::kDeletedAside.live);
const UTF16String kPreRecoveryDeletedFilename = AsciiToUTF16(projectfolder::kDeletedAside.aside);
const UTF16String kVersionFilename = AsciiToUTF16(projectfolder::kVersionBackup.live);
const UTF16String kPreRecoveryVersionFilename = AsciiToUTF16(projectfolder::kVersionBackup.aside);
const UTF16String kRecoveryInfoFilename = AsciiToUTF16(projectfolder::kRecoveryInfo);

void WriteNotRecovered(const Dir& projectFolder, const std::string& cause) {
    // The folder ends the line, so paths inside it are shown from there.
    const std::string folder = projectFolder.FullPathMultiByte();
    std::string shown = cause;
    for (const std::string& prefix : {folder + "/", folder + "\\"})
        for (size_t at = shown.find(prefix); at != std::string::npos; at = shown.find(prefix, at))
            shown.erase(at, prefix.size());
    WriteLine("    Not recovered (", ConsoleText(shown), ") in ", ConsoleText(folder));
}

namespace {

// Renames `live` to `aside` in the folder, never replacing; 0 or the errno.
int SetAside(const Dir& projectFolder, const projectfolder::SetAsidePair& pair) {
    const std::filesystem::path& dir = projectFolder.NativePath();
    return krocore::filesupport::RenameNoReplace(dir / pair.live, dir / pair.aside);
}

// A salvage killed after it set the damaged store aside leaves its new store
// under the scratch name: putting it in place is all that is left.
bool FinishInterruptedSalvage(const Dir& projectFolder) {
    const std::filesystem::path gitDir = projectFolder.NativePath() / projectfolder::kGit;
    const std::optional<projectfolder::HalfDoneSwap> swap = projectfolder::FindHalfDoneSwap(gitDir);
    if (!swap) return true;
    projectfolder::Plan plan;
    projectfolder::AddStoreSwapSteps(plan, gitDir, swap->scratch, swap->stamp);
    const projectfolder::Applied applied = projectfolder::ApplyPlan(plan, nullptr, nullptr);
    if (applied.failure) {
        WriteNotRecovered(projectFolder, applied.failure->step + ": " + applied.failure->cause);
        return false;
    }
    WriteLine("Finished an interrupted salvage of the store in ", ConsoleText(projectFolder.FullPathMultiByte()));
    return true;
}

// What a failed step of a recovery means for the walk.
enum class OnFailure {
    kEndWalk,           // a file could not be written: the disk is full, say (-1)
    kNextProject,       // the store could not take the commit or the move (0)
    kEndWalkUnwritable, // the sync database could not be set aside (-1, with "Unable to write files")
    kGiveBack,          // the branch did not move: the sync state goes back (0)
};

// One project's recovery as a plan of steps, each durable before the next,
// in an order where every state a kill or a power cut leaves between two is
// one that Classify tells and the next run finishes or undoes.
int ApplyRecovery(RepoPtr& repo, const Dir& projectFolder, const Oxalin::dto::ProductionProperties& properties,
                  const ptime& recoveryTime, const ptime& lastModified, const SessionSource& source,
                  bool upgradeDataModel) {
    projectfolder::Plan plan;
    std::vector<OnFailure> onFailure;
    const auto add = [&](std::string text, OnFailure failure, std::function<std::optional<std::string>()> apply) {
        plan.Add({std::move(text), std::move(apply)});
        onFailure.push_back(failure);
    };
    const auto cause = [](bool done, const std::string& why) { return done ? std::nullopt : std::optional(why); };

    add("write recovery_info.txt", OnFailure::kEndWalk, [&]() {
        std::string reason;
        return cause(WriteRecoveryInfoFile(projectFolder, properties.name, recoveryTime, lastModified, &reason), reason);
    });
    if (upgradeDataModel)
        add("write the current version", OnFailure::kEndWalk, [&]() {
            std::string reason;
            return cause(WriteUpgradedVersionFile(projectFolder, &reason), reason);
        });
    // The commit is written into the store while the sync state is still
    // live: when the store cannot take it (locked, damaged, full) the next
    // run recovers the project, and an interruption from here on leaves
    // nothing half-done but unreachable objects.
    PreparedSession prepared;
    add("write the recovery commit", OnFailure::kNextProject, [&]() {
        const bool done = PrepareTandrelInfo(repo, properties, recoveryTime, lastModified, source, prepared);
        return cause(done, done ? std::string() : krostorage::git::LastErrorText());
    });
    // The branch's new value is written and made durable, with the commit,
    // before the sync state is set aside, so that afterwards only two renames
    // are left, and a run that finds the folder set aside can tell from that
    // value what to finish. "production" must still hold what it held when
    // the properties were read (checked now and again under its lock): an
    // application that saved since would have that save replaced, and a lock
    // held by someone else cannot be waited out. Both leave the project for
    // the next run.
    krostorage::git::PendingBranchMove move;
    add("write production's new value beside the store", OnFailure::kNextProject, [&]() {
        return cause(move.Prepare(repo, Branch::kProduction, prepared.commit, source.production), move.Failure());
    });
    // Committing a recovered name while the sync state is still live would
    // make the next run recover the project a second time.
    add("set sync.sqlite3 aside", OnFailure::kEndWalkUnwritable, [&]() -> std::optional<std::string> {
        if (const int error = SetAside(projectFolder, projectfolder::kSyncAside))
            return std::string(projectfolder::kSync) + ": " + krocore::filesupport::ErrorText(error);
        if (File(projectFolder, kDeletedFilename).EntryExists()) SetAside(projectFolder, projectfolder::kDeletedAside);
        // Both renames are durable before the branch names the commit: a
        // power cut must not give back a live sync database beside a
        // recovered name.
        krocore::filesupport::SyncFolder(projectFolder.NativePath());
        return std::nullopt;
    });
    add("move production to the recovery commit", OnFailure::kGiveBack,
        [&]() { return cause(move.Commit(), move.Failure()); });
    // The repository must be closed before its folder can be renamed.
    add("upgrade a beta folder", OnFailure::kNextProject, [&]() -> std::optional<std::string> {
        repo.reset();
        UpgradeIfTandrelsBeta1(projectFolder);
        return std::nullopt;
    });

    const projectfolder::Applied applied = projectfolder::ApplyPlan(plan, nullptr, nullptr);
    if (!applied.failure) return 1;
    switch (onFailure[applied.done]) {
        case OnFailure::kEndWalk: WriteNotRecovered(projectFolder, applied.failure->cause); return -1;
        case OnFailure::kEndWalkUnwritable:
            WriteUnableToWriteFiles(projectFolder);
            WriteNotRecovered(projectFolder, applied.failure->cause);
            return -1;
        case OnFailure::kNextProject: WriteNotRecovered(projectFolder, applied.failure->cause); return 0;
        case OnFailure::kGiveBack: {
            // The value file stays until the sync state is back, so that a run
            // killed in between leaves a folder the next run can tell.
            std::string error;
            if (projectfolder::PutSyncStateBack(projectFolder.NativePath(), error))
                move.Abandon();
            else
                move.Keep();
            WriteNotRecovered(projectFolder, applied.failure->cause);
            return 0;
        }
    }
    return 0;
}

}  // namespace

int RescueTandrel(bool askEachProject, bool upgradeDataModel, const Dir& projectFolder) {
    try {
        const std::filesystem::path dir = projectFolder.NativePath();
        // What a cut-short rename by link and unlink or a cut-short salvage
        // left is finished first: until then the folder reads as both set
        // aside and live, or has no store to open.
        switch (projectfolder::CutShortState(dir)) {
            case projectfolder::FolderState::kHalfRenamed: projectfolder::FinishHalfRenames(dir); break;
            case projectfolder::FolderState::kSalvageToFinish:
                if (!FinishInterruptedSalvage(projectFolder)) return 0;
                break;
            default: break;
        }
        RepoPtr repo =
            krostorage::git::SQLite3OdbBackend::OpenRepository(Dir(projectFolder, AsciiToUTF16(projectfolder::kGit)));
        // A sync database without a repository beside it is nothing we can recover.
        if (!repo || !repo->ptr) return 0;
        const projectfolder::FolderLook look = projectfolder::Classify(dir, repo, projectfolder::CutShort::kFinished);
        switch (look.state) {
            case projectfolder::FolderState::kToBeRecovered:
            case projectfolder::FolderState::kRecorded: break;
            case projectfolder::FolderState::kMoveToFinish:
            case projectfolder::FolderState::kSetAsideToGiveBack:
            case projectfolder::FolderState::kBetaToRename:
            case projectfolder::FolderState::kRecovered:
            case projectfolder::FolderState::kStuck: {
                // Finished now, or given its sync state back to be recovered below.
                bool recoverNow = false;
                const int finished = ResumeInterruptedRecovery(repo, projectFolder, look.run, recoverNow);
                if (!recoverNow) return finished;
                break;
            }
            default: return 0;
        }
        RemoveLeftovers(projectFolder, look.run);

        ptime lastModified(boost::posix_time::not_a_date_time);
        Oxalin::dto::ProductionProperties properties;
        SessionSource source;
        if (!ReadSessionProperties(repo, lastModified, properties, source)) return 0;

        const UTF8String name = properties.name.ToUTF8String();
        const ptime localModified = ToLocalTime(lastModified);
        if (askEachProject) {
            const int answer = Ask({"", "Would you like to recover ", "    '" + ConsoleText(name) + "'",
                                    "    (modified " + StreamText(localModified) + ") as a new, recovered Tandrel?"},
                                   "Recover? (Yes/No/Quit): ");
            if (answer != 1) return answer;
        }
        WriteLine("Recovering: ", ConsoleText(name));

        const ptime recoveryTime = CurrentUTCSeconds();
        return ApplyRecovery(repo, projectFolder, properties, recoveryTime, lastModified, source, upgradeDataModel);
    } catch (const std::exception& e) {
        WriteLine("Caught an exception while working on ", ConsoleText(projectFolder.FullPathMultiByte()), " : ",
                  ConsoleText(e.what()));
        return 0;
    }
}

}  // namespace tandrels
