// Recovery of one project folder: the skip test, the question, the recovery
// info file, the version file, setting the sync state aside, the recovered
// name and description committed on "production", and the beta upgrade.
#pragma once

#include <boost/date_time/posix_time/ptime.hpp>

#include "dto/ProductionProperties.h"
#include "krocore/filesupport/Dir.h"
#include "krocore/utility/ImmutableString.h"
#include "krocore/utility/UTFString.h"
#include "krostorage/GitWrap.h"
#include "lifted.h"

namespace tandrels {

using krocore::UTF16String;
using krocore::UTF8String;
using krocore::filesupport::Dir;
using krocore::utility::ImmutableString;
using krostorage::git::RepoPtr;

// Names of the entries of a project folder, made once at start-up.
extern const UTF16String kSyncFilename;                // "sync.sqlite3"
extern const UTF16String kPreRecoverySyncFilename;     // "pre_recovery_sync.sqlite3"
extern const UTF16String kDeletedFilename;             // "deleted"
extern const UTF16String kPreRecoveryDeletedFilename;  // "pre_recovery_deleted"
extern const UTF16String kVersionFilename;             // "version"
extern const UTF16String kPreRecoveryVersionFilename;  // "pre_recovery_version"
extern const UTF16String kRecoveryInfoFilename;        // "recovery_info.txt"

// 1: recovered; 0: skipped, declined or failed for this project only;
// -1: stop the walk (quit, or the project folder cannot be written).
int RescueTandrel(bool askEachProject, bool upgradeDataModel, const Dir& projectFolder);

// Recovery stamping.
UTF8String GetNewProjectName(const ImmutableString& name, const boost::posix_time::ptime& recoveryTime);
UTF8String GetRecoveredTimeComment(const boost::posix_time::ptime& recoveryTime,
                                   const boost::posix_time::ptime& lastModified);
bool WriteRecoveryInfoFile(const Dir& projectFolder, const ImmutableString& name,
                           const boost::posix_time::ptime& recoveryTime, const boost::posix_time::ptime& lastModified);
// The console line of a project folder whose files cannot be written.
void WriteUnableToWriteFiles(const Dir& projectFolder);
bool UpdateTandrelInfo(const RepoPtr& repo, const Oxalin::dto::ProductionProperties& properties,
                       const boost::posix_time::ptime& recoveryTime, const boost::posix_time::ptime& lastModified);
// The same commit, written into the store on top of `source` but not yet on
// "production" (see PublishSessionProperties).
bool PrepareTandrelInfo(const RepoPtr& repo, const Oxalin::dto::ProductionProperties& properties,
                        const boost::posix_time::ptime& recoveryTime, const boost::posix_time::ptime& lastModified,
                        const SessionSource& source, PreparedSession& prepared);

// Data-model version file and beta upgrade.
bool WriteUpgradedVersionFile(const Dir& projectFolder);
void UpgradeIfTandrelsBeta1(Dir projectFolder);

}  // namespace tandrels

using tandrels::RescueTandrel;
