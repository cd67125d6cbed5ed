#include "resume.h"

#include <string>
#include <vector>

#include "console.h"
#include "krocore/filesupport/NativeEntry.h"
#include "krostorage/Git.h"
#include "krostorage/GitReport.h"
#include "lifted.h"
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
    std::string error;
    RemoveEntries(projectfolder::OwnScratchEntries(projectFolder.NativePath()));

    switch (run.kind) {
        case Interruption::kNone:
            if (!run.foreignLock.empty()) WriteLeftAlone(projectFolder, run.foreignLock);
            RemoveEntries(run.leftovers);
            return 0;
        case Interruption::kBetaToRename: {
            RemoveEntries(run.leftovers);
            const std::string name = ProjectName(projectFolder);
            repo.reset();
            if (!UpgradeIfTandrelsBeta1(projectFolder)) return 0;
            WriteFinished(name);
            return 1;
        }
        case Interruption::kMoveToFinish: {
            CompleteSetAside(projectFolder);
            krostorage::git::PendingBranchMove move;
            if (move.Resume(repo, Branch::kProduction, run.left, run.production) && move.Commit()) {
                RemoveEntries(run.leftovers);
                const std::string name = ProjectName(projectFolder);
                repo.reset();
                UpgradeIfTandrelsBeta1(projectFolder);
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
        case Interruption::kSetAsideToUndo:
            if (!run.foreignLock.empty()) WriteLeftAlone(projectFolder, run.foreignLock);
            if (!projectfolder::PutSyncStateBack(projectFolder.NativePath(), error)) {
                WriteNotRecovered(projectFolder, error);
                return 0;
            }
            // The marks go only now: until the sync state was back they told
            // the next run what this folder is.
            RemoveEntries(run.leftovers);
            recoverNow = true;
            return 0;
    }
    return 0;
}

void RemoveLeftovers(const Dir& projectFolder, const projectfolder::InterruptedRun& run) {
    RemoveEntries(run.leftovers);
    RemoveEntries(projectfolder::OwnScratchEntries(projectFolder.NativePath()));
}

}  // namespace tandrels
