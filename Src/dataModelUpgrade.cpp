// The data-model "version" file and the upgrade of beta (".kv") folders.
#include <filesystem>
#include <system_error>

#include "console.h"
#include "krocore/filesupport/File.h"
#include "krocore/serialization/JSON.h"
#include "Model/GitBoxVersion.h"
#include "Model/Utils.h"
#include "rescue.h"

namespace tandrels {

using krocore::filesupport::File;
using krocore::utility::AsciiToUTF16;

bool WriteUpgradedVersionFile(const Dir& projectFolder) {
    bool written = false;
    // The backup holds what "version" had before this tool first touched it. A
    // beta folder passes through here twice, and an interrupted earlier run may
    // have left a backup too: an existing backup is never replaced. It is
    // written whole, zero bytes included, under a scratch name and only then
    // given its own name, so a write cut short (a full disk, a crash) never
    // leaves a partial backup that a later run would trust.
    const File backup(projectFolder, kPreRecoveryVersionFilename);
    bool backedUp = backup.Exists();
    if (!backedUp) {
        // A "version" that cannot be read is not replaced: that would lose it.
        ImmutableString previous;
        File scratch(projectFolder, kPreRecoveryVersionFilename + AsciiToUTF16(".partial"));
        backedUp = WendraLocalHub::ReadStringFile(File(projectFolder, kVersionFilename), previous) &&
                   WendraLocalHub::WriteStringFile(scratch, previous.ToUTF8String()) &&
                   scratch.Rename(kPreRecoveryVersionFilename);
        if (!backedUp) {
            std::error_code ignored;
            std::filesystem::remove(scratch.NativePath(), ignored);
        }
    }
    if (backedUp) {
        const boost::any json = krocore::serialization::JSONConvert<WendraLocalHub::GitBox::Version>::ToJSON(
            WendraLocalHub::GitBox::Version::CurrentVersion());
        const UTF8String text = krocore::serialization::GetJSONUTF8String(json, false);
        written = WendraLocalHub::WriteStringFile(File(projectFolder, kVersionFilename), text);
    }
    if (!written) {
        WriteLine("    Unable to upgrade data model in ", projectFolder.FullPathMultiByte());
    }
    return written;
}

void UpgradeIfTandrelsBeta1(Dir projectFolder) {
    const File asName(projectFolder.GetName());
    if (asName.GetExtension(true) != AsciiToUTF16(".kv")) return;
    WriteUpgradedVersionFile(projectFolder);
    projectFolder.Rename(asName.GetTitle() + AsciiToUTF16(".kv2"));
}

}  // namespace tandrels
