#include "dialog.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "console.h"
#include "krocore/filesupport/CommonDirs.h"
#include "krocore/filesupport/Dir.h"
#include "krocore/filesupport/HubLock.h"
#include "krocore/filesupport/NativeEntry.h"
#include "krocore/process/StopRequest.h"
#include "krocore/threads/Threads.h"
#include "krostorage/Git.h"
#include "localtime.h"
#include "projectfolder/Layout.h"
#include "rescue.h"
#include "toolinfo.h"

namespace tandrels {

using krocore::UTF16String;
using krocore::filesupport::Dir;
using krocore::process::InstallStopHandlers;
using krocore::process::StopCause;
using krocore::process::StopStatus;
using krocore::utility::AsciiToUTF16;

NoLocalizer::~NoLocalizer() = default;

UTF16String NoLocalizer::GetLocalizedString(const char* key) const {
    if (!key) return UTF16String();
    return AsciiToUTF16(key, std::strlen(key));
}

void NoLocalizer::LoadDictionary(const UTF16String&) {}

namespace {

void WriteBanner() {
    WriteLine();
    WriteLine(kToolName, " ", kToolVersion);
    WriteLine();
    WriteLine("This application will run a job to recover existing local Tandrels");
    WriteLine("    that can be found in the current operating system user's home folder.");
    WriteLine("    All Tandrels detected in the home folder will be considered for");
    WriteLine("    recovery, regardless of the Quorvane Nimbrel user that was logged");
    WriteLine("    in when the Tandrel was used.");
    WriteLine("    These Tandrels will be converted to new, recovered Tandrels,");
    WriteLine("    and their auto-save history will be saved, but the shared history will");
    WriteLine("    not be saved, and all collaborators must be re-invited. The recovered");
    WriteLine("    Tandrels will not be initially stored in the cloud, so you must wait");
    WriteLine("    for these projects to be fully synchronized to the cloud the next time");
    WriteLine("    that you run Framewright or Glowsmith. ");
}

// Asks the three questions. False when the user chose to quit.
bool AskQuestions(bool& askEachProject, bool& upgradeDataModel) {
    int appsRunning;
    do {
        appsRunning = Ask({"", "Please exit Framewright, Glowsmith, Logbinder, and Castpress",
                           "    before continuing, to prevent data corruption."},
                          "Are any of these apps still running? (Yes/No): ");
    } while (appsRunning == 1);
    if (appsRunning == -1) return false;

    const int recoverAll = Ask({"", "Do you want to automatically recover all existing local Tandrels?",
                                "    (If you answer 'no,' you will be asked if you want to convert each",
                                "    individual Tandrel.)"},
                               "Recover all? (Yes/No/Quit): ");
    if (recoverAll == -1) return false;

    const int upgrade = Ask({"", "Do you want to upgrade Framewright Nimbrel 2017 (Tandrels Beta) projects ",
                             "  to Framewright Nimbrel 2018 Tandrels? (If you answer 'no,' you must",
                             "  run Framewright Nimbrel 2017 to synchronize older Tandrels to the cloud.)"},
                            "Upgrade? (Yes/No/Quit): ");
    if (upgrade == -1) return false;
    WriteLine();

    askEachProject = recoverAll == 0;
    upgradeDataModel = upgrade == 1;
    return true;
}

Dir HubFolder() {
    return Dir(krocore::filesupport::commondirs::KROSharedDocumentsDir(), AsciiToUTF16(projectfolder::kHubFolderName));
}

// False, with its line, when another run of this tool works on the hub, and
// when the hub's lock cannot be taken at all (with the cause): walking it
// unlocked could race a run or a support command. Only a hub that is not
// there is walked without the lock: there is nothing in it to share.
bool LockHub(const Dir& hub, krocore::filesupport::HubLock& lock, bool dryRun) {
    using krocore::filesupport::HubLock;
    // A dry run leaves nothing behind, not even the lock's file: where there
    // is none yet, no run of the tool holds the hub, and a dry run changes
    // nothing that a run starting meanwhile could trip over.
    if (dryRun && krocore::filesupport::KindOfEntry(hub.NativePath() / krocore::filesupport::kHubLockFileName) ==
                      krocore::filesupport::EntryKind::kNone)
        return true;
    std::string error;
    switch (HubLock::TryAcquire(hub.NativePath(), krocore::filesupport::kHubLockPatience, lock, error)) {
        case HubLock::Result::kHeld:
        case HubLock::Result::kNoHub:
            return true;
        case HubLock::Result::kBusy:
            WriteLine();
            WriteLine("Another run of this tool is working on ", ConsoleText(hub.FullPathMultiByte()), ".");
            WriteLine("    Nothing was changed. Run the tool again once that run has ended.");
            break;
        case HubLock::Result::kUnavailable:
            WriteLine();
            WriteLine("Unable to lock ", ConsoleText(hub.FullPathMultiByte()), " (", ConsoleText(error), ").");
            WriteLine("    Nothing was changed.");
            break;
    }
    return false;
}

uint64_t WalkHub(const Dir& hub, const RescueOptions& options) {
    uint64_t recovered = 0;
    // Said, so that a user whose Documents folder is elsewhere learns where the tool looked.
    if (!hub.Exists()) WriteLine("No hub folder at ", ConsoleText(hub.FullPathMultiByte()));
    auto it = hub.BeginSubdirs(true, nullptr, boost::shared_ptr<krocore::filesupport::NameFilter>());
    while (it != hub.EndSubdirs()) {
        // Between projects only: the one begun is always finished.
        if (StopStatus() != 0) break;
        const Dir projectFolder = *it;
        const int result = RescueTandrel(options, projectFolder);
        if (result == -1) break;
        if (result == 1) ++recovered;
        ++it;
    }
    return recovered;
}

}  // namespace

int RunRecoveryTool(bool dryRun) {
    InstallStopHandlers();
    UseSystemTimeZone();
    NoLocalizer localizer;
    krocore::config::SetApplicationName(AsciiToUTF16(kToolName));
    krocore::config::SetClientVersion(AsciiToUTF16(kToolVersion));
    krocore::config::Localizer::Set(&localizer, Dir());
    krocore::threads::RegisterCurrentThreadAsMainThread();
    krostorage::git::ReportSQLiteErrors();  // before the storage layer starts SQLite
    krostorage::git::Startup();

    WriteBanner();
    uint64_t recovered = 0;
    RescueOptions options;
    options.dryRun = dryRun;
    // Held from before the questions to the end: the system lets it go when
    // the process ends, however it ends.
    const Dir hub = HubFolder();
    krocore::filesupport::HubLock hubLock;
    if (LockHub(hub, hubLock, dryRun) && AskQuestions(options.askEachProject, options.upgradeDataModel))
        recovered = WalkHub(hub, options);

    WriteLine();
    if (dryRun)
        WriteLine("Would recover ", recovered, " Tandrels. This was a dry run: nothing was changed.");
    else
        WriteLine("Recovered ", recovered, " Tandrels.");
    WriteLine();
    const int stopStatus = StopStatus();
    if (stopStatus != 0) {
        WriteLine("Stopped by ", StopCause(), ". Run the tool again to go on with the projects left.");
    } else {
        WriteLine("Press Enter/Return to exit.");
        GetYesNoQuit();
    }

    krostorage::git::Shutdown();
    krocore::config::Localizer::Set(nullptr, Dir());
    return StopStatus();  // a stop during the wait for Enter counts too
}

}  // namespace tandrels
