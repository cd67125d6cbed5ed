// The data-model "version" file and the upgrade of beta (".kv") folders.
#include "console.h"
#include "krocore/filesupport/File.h"
#include "krocore/filesupport/NativeEntry.h"
#include "krocore/serialization/JSON.h"
#include "Model/GitBoxVersion.h"
#include "Model/Utils.h"
#include "projectfolder/Layout.h"
#include "rescue.h"

namespace tandrels {

using krocore::UTF8String;
using krocore::filesupport::Dir;
using krocore::filesupport::File;
using krocore::utility::AsciiToUTF16;

bool WriteUpgradedVersionFile(const Dir& projectFolder, std::string* reason) {
    bool written = false;
    std::string why;
    // The backup holds what "version" had before this tool first touched it. A
    // beta folder passes through here twice, and an interrupted earlier run may
    // have left a backup too: an existing backup is never replaced. Only a
    // regular file counts as one; a link or anything else by that name saves
    // nothing, so "version" is not rewritten then. The copy keeps every byte,
    // zero bytes included, and appears under its name only when whole.
    const File backup(projectFolder, kPreRecoveryVersionFilename);
    bool backedUp = backup.IsRegularEntry();
    if (!backedUp && !backup.EntryExists()) {
        // A "version" that cannot be read (a link, a FIFO...) is not replaced.
        backedUp = WendraLocalHub::CopyStringFileNoReplace(File(projectFolder, kVersionFilename), backup, &why);
    } else if (!backedUp) {
        why = std::string(projectfolder::kVersionBackup.aside) + ": not a regular file";
    }
    if (backedUp) {
        const boost::any json = krocore::serialization::JSONConvert<WendraLocalHub::GitBox::Version>::ToJSON(
            WendraLocalHub::GitBox::Version::CurrentVersion());
        const UTF8String text = krocore::serialization::GetJSONUTF8String(json, false);
        written = WendraLocalHub::WriteStringFile(File(projectFolder, kVersionFilename), text, &why);
    }
    if (!written) {
        WriteLine("    Unable to upgrade data model in ", ConsoleText(projectFolder.FullPathMultiByte()));
        if (reason) *reason = why;
    }
    return written;
}

bool UpgradeIfTandrelsBeta1(Dir projectFolder) {
    const File asName(projectFolder.GetName());
    if (asName.GetExtension(true) != AsciiToUTF16(projectfolder::kBetaExtension)) return false;
    WriteUpgradedVersionFile(projectFolder);
    const Dir hub = projectFolder.Parent();
    if (!projectFolder.Rename(asName.GetTitle() + AsciiToUTF16(projectfolder::kCurrentExtension))) return false;
    // The new name is durable before the project counts as done.
    krocore::filesupport::SyncFolder(hub.NativePath());
    return true;
}

}  // namespace tandrels
