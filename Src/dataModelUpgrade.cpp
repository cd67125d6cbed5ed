// The data-model "version" file and the upgrade of beta (".kv") folders.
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
    // have left a backup too: an existing backup is never replaced.
    const File backup(projectFolder, kPreRecoveryVersionFilename);
    bool backedUp = backup.Exists();
    if (!backedUp) {
        const ImmutableString previous = WendraLocalHub::ReadStringFile(File(projectFolder, kVersionFilename));
        backedUp = WendraLocalHub::WriteStringFile(backup, UTF8String(previous.Data()));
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
