#include "resume.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console.h"
#include "krocore/filesupport/NativeEntry.h"
#include "krostorage/Git.h"
#include "krostorage/GitReport.h"
#include "lifted.h"
#include "projectfolder/FolderPlan.h"
#include "projectfolder/Interrupted.h"
#include "projectfolder/Layout.h"
#include "projectfolder/RecoveryMarks.h"
#include "rescue.h"

namespace tandrels {

namespace fs = std::filesystem;
using krocore::filesupport::Dir;
using krocore::filesupport::EntryKind;
using krocore::filesupport::KindOfEntry;
using projectfolder::Interruption;

namespace {

void RemoveEntries(const std::vector<fs::path>& entries) {
    for (const fs::path& entry : entries) krocore::filesupport::RemoveEntry(entry);
}

// The name the project had, read before the folder may be renamed.
std::string ProjectName(const Dir& projectFolder) {
    std::string name = projectfolder::RecoveredProjectName(projectFolder.NativePath());
    return name.empty() ? projectFolder.NativePath().filename().u8string() : name;
}

void WriteFinished(const std::string& name) { WriteLine("Finished an interrupted recovery of ", ConsoleText(name)); }

void WriteLeftAlone(const Dir& projectFolder, const fs::path& entry) {
    const fs::path shown = entry.lexically_relative(projectFolder.NativePath());
    WriteLine("    Left alone (", ConsoleText(shown.generic_u8string()),
              " was not made by this tool and may be another program's) in ",
              ConsoleText(projectFolder.FullPathMultiByte()));
}

// The "deleted" rename the interrupted run may not have reached, then one
// sync: its renames may not have been durable when it was killed.
void CompleteSetAside(const Dir& projectFolder) {
    const fs::path& dir = projectFolder.NativePath();
    const projectfolder::SetAsidePair& pair = projectfolder::kDeletedAside;
    if (KindOfEntry(dir / pair.live) != EntryKind::kNone && KindOfEntry(dir / pair.aside) == EntryKind::kNone)
        krocore::filesupport::RenameNoReplace(dir / pair.live, dir / pair.aside);
    krocore::filesupport::SyncFolder(dir);
}

}  // namespace

int ResumeInterruptedRecovery(krostorage::git::RepoPtr& repo, const Dir& projectFolder,
                              const projectfolder::InterruptedRun& run, bool& recoverNow) {
    RemoveEntries(projectfolder::OwnScratchEntries(projectFolder.NativePath()));

    // Each way on is a plan of the engine's; a failed step leaves a folder
    // the next run tells again.
    projectfolder::Plan plan;
    const auto step = [&plan](std::string text, std::function<std::optional<std::string>()> apply) {
        plan.Add({std::move(text), std::move(apply)});
    };
    const auto removeLeftovers = [&] {
        step("remove what the interrupted run left", [&run]() -> std::optional<std::string> {
            RemoveEntries(run.leftovers);
            return std::nullopt;
        });
    };
    const auto renameBeta = [&](bool mustRename) {
        step("upgrade a beta folder", [&repo, &projectFolder, mustRename]() -> std::optional<std::string> {
            repo.reset();  // the repository must be closed before its folder can be renamed
            if (!UpgradeIfTandrelsBeta1(projectFolder) && mustRename) return std::string("not renamed");
            return std::nullopt;
        });
    };
    krostorage::git::PendingBranchMove move;
    switch (run.kind) {
        case Interruption::kNone:
            if (!run.foreignLock.empty()) WriteLeftAlone(projectFolder, run.foreignLock);
            RemoveEntries(run.leftovers);
            return 0;
        case Interruption::kBetaToRename: {
            // The name the project had, read before the folder is renamed.
            const std::string name = ProjectName(projectFolder);
            removeLeftovers();
            renameBeta(true);
            if (projectfolder::ApplyPlan(plan, nullptr, nullptr).failure) return 0;
            WriteFinished(name);
            return 1;
        }
        case Interruption::kMoveToFinish: {
            const std::string name = ProjectName(projectFolder);
            step("set the rest of the sync state aside", [&projectFolder]() -> std::optional<std::string> {
                CompleteSetAside(projectFolder);
                return std::nullopt;
            });
            step("finish moving production to the recovery commit", [&]() -> std::optional<std::string> {
                if (move.Resume(repo, Branch::kProduction, run.left, run.production) && move.Commit()) return std::nullopt;
                return move.Failure();
            });
            removeLeftovers();
            renameBeta(false);
            const projectfolder::Applied applied = projectfolder::ApplyPlan(plan, nullptr, nullptr);
            if (!applied.failure) {
                WriteFinished(name);
                return 1;
            }
            // Someone took the lock or moved the branch since: the project is
            // recovered afresh below, from what "production" holds now.
            std::string putBack;
            if (!projectfolder::PutSyncStateBack(projectFolder.NativePath(), putBack)) {
                move.Keep();
                WriteNotRecovered(projectFolder, putBack);
                return 0;
            }
            move.Abandon();
            RemoveEntries(run.leftovers);
            recoverNow = true;
            return 0;
        }
        case Interruption::kSetAsideToUndo: {
            if (!run.foreignLock.empty()) WriteLeftAlone(projectFolder, run.foreignLock);
            step("give the sync state back", [&projectFolder]() -> std::optional<std::string> {
                std::string error;
                if (!projectfolder::PutSyncStateBack(projectFolder.NativePath(), error)) return error;
                return std::nullopt;
            });
            // The marks go only now: until the sync state was back they told
            // the next run what this folder is.
            removeLeftovers();
            const projectfolder::Applied applied = projectfolder::ApplyPlan(plan, nullptr, nullptr);
            if (applied.failure) {
                WriteNotRecovered(projectFolder, applied.failure->cause);
                return 0;
            }
            recoverNow = true;
            return 0;
        }
    }
    return 0;
}

void RemoveLeftovers(const Dir& projectFolder, const projectfolder::InterruptedRun& run) {
    RemoveEntries(run.leftovers);
    RemoveEntries(projectfolder::OwnScratchEntries(projectFolder.NativePath()));
}

}  // namespace tandrels
