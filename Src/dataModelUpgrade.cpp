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
        const File version(projectFolder, kVersionFilename);
        const ImmutableString previous = WendraLocalHub::ReadStringFile(version);
        // An empty text from a "version" that is not empty means it could not be
        // read (its report is written): replacing it would lose it.
        std::error_code sizeError;
        const bool unread = previous.Empty() && version.Exists() &&
                            std::filesystem::file_size(version.NativePath(), sizeError) != 0 && !sizeError;
        File scratch(projectFolder, kPreRecoveryVersionFilename + AsciiToUTF16(".partial"));
        backedUp = !unread && WendraLocalHub::WriteStringFile(scratch, previous.ToUTF8String()) &&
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
        ConsoleOut() << "    Unable to upgrade data model in " << projectFolder.FullPathMultiByte() << "\n"
                     << std::flush;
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
