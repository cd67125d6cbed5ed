// The recovery of one project folder, from the skip test to the beta upgrade.
#include "rescue.h"

#include <exception>

#include "console.h"
#include "krocore/filesupport/File.h"
#include "krostorage/Git.h"
#include "lifted.h"
#include "localtime.h"
#include "projectfolder/Layout.h"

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

int RescueTandrel(bool askEachProject, bool upgradeDataModel, const Dir& projectFolder) {
    try {
        RepoPtr repo =
            krostorage::git::SQLite3OdbBackend::OpenRepository(Dir(projectFolder, AsciiToUTF16(projectfolder::kGit)));
        File syncFile(projectFolder, kSyncFilename);
        if (!projectfolder::IsToBeRecovered(projectFolder.NativePath())) return 0;
        // A sync database without a repository beside it is nothing we can recover.
        if (!repo || !repo->ptr) return 0;

        ptime lastModified(boost::posix_time::not_a_date_time);
        Oxalin::dto::ProductionProperties properties;
        SessionSource source;
        if (!ReadSessionProperties(repo, lastModified, properties, source)) return 0;

        const UTF8String name(properties.name.Data());
        const ptime localModified = ToLocalTime(lastModified);
        if (askEachProject) {
            const int answer = Ask({"", "Would you like to recover ", "    '" + ConsoleText(name) + "'",
                                    "    (modified " + StreamText(localModified) + ") as a new, recovered Tandrel?"},
                                   "Recover? (Yes/No/Quit): ");
            if (answer != 1) return answer;
        }
        WriteLine("Recovering: ", ConsoleText(name));

        const ptime recoveryTime = CurrentUTCSeconds();
        if (!WriteRecoveryInfoFile(projectFolder, properties.name, recoveryTime, lastModified)) return -1;
        if (upgradeDataModel && !WriteUpgradedVersionFile(projectFolder)) return -1;

        // The commit is written into the store while the sync state is still
        // live: when the store cannot take it (locked, damaged, out of memory)
        // the next run recovers the project, and an interruption from here on
        // leaves nothing half-done but unreachable objects. After the renames
        // only the branch move is left.
        PreparedSession prepared;
        if (!PrepareTandrelInfo(repo, properties, recoveryTime, lastModified, source, prepared)) return 0;

        // The branch's new value is written and synced before the sync state is
        // set aside, so that afterwards only two renames are left. "production"
        // must still hold what it held when the properties were read (checked
        // now and again under its lock): an application that saved since would
        // have that save replaced, and a lock held by someone else cannot be
        // waited out. Both leave the project for the next run.
        krostorage::git::PendingBranchMove move;
        if (!move.Prepare(repo, Branch::kProduction, prepared.commit, source.production)) return 0;

        // Committing a recovered name while the sync state is still live would
        // make the next run recover the project a second time.
        if (!syncFile.Rename(kPreRecoverySyncFilename)) {
            WriteUnableToWriteFiles(projectFolder);
            return -1;
        }
        File deletedFile(projectFolder, kDeletedFilename);
        if (deletedFile.EntryExists()) deletedFile.Rename(kPreRecoveryDeletedFilename);

        if (!move.Commit()) return 0;

        // The repository must be closed before its folder can be renamed.
        repo.reset();
        UpgradeIfTandrelsBeta1(projectFolder);
        return 1;
    } catch (const std::exception& e) {
        WriteLine("Caught an exception while working on ", ConsoleText(projectFolder.FullPathMultiByte()), " : ",
                  ConsoleText(e.what()));
        return 0;
    }
}

}  // namespace tandrels
