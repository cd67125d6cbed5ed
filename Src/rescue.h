// Recovery of one project folder: read it, tell its state, ask, plan, apply,
// report.
#pragma once

#include "krocore/filesupport/Dir.h"
#include "krocore/utility/UTFString.h"

namespace tandrels {

// Names of the entries of a project folder, made once at start-up.
extern const krocore::UTF16String kSyncFilename;                // "sync.sqlite3"
extern const krocore::UTF16String kPreRecoverySyncFilename;     // "pre_recovery_sync.sqlite3"
extern const krocore::UTF16String kDeletedFilename;             // "deleted"
extern const krocore::UTF16String kPreRecoveryDeletedFilename;  // "pre_recovery_deleted"
extern const krocore::UTF16String kVersionFilename;             // "version"
extern const krocore::UTF16String kPreRecoveryVersionFilename;  // "pre_recovery_version"
extern const krocore::UTF16String kRecoveryInfoFilename;        // "recovery_info.txt"

// How the walk goes on.
struct RescueOptions {
    bool askEachProject = false;
    bool upgradeDataModel = false;
    bool dryRun = false;  // print each project's plan and change nothing
};

// 1: recovered (a recovery an interrupted run left half-done and finished now
// included); 0: skipped, declined or failed for this project only, with a
// line that says why when the user must act; -1: stop the walk (quit, or the
// project folder cannot be written).
int RescueTandrel(const RescueOptions& options, const krocore::filesupport::Dir& projectFolder);
int RescueTandrel(bool askEachProject, bool upgradeDataModel, const krocore::filesupport::Dir& projectFolder);

}  // namespace tandrels
