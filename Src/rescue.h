// Recovery of one project folder: the skip test, the question, the recovery
// info file, the version file, setting the sync state aside, the recovered
// name and description committed on "production", and the beta upgrade.
#pragma once

#include <string>

#include <boost/date_time/posix_time/ptime.hpp>

#include "dto/ProductionProperties.h"
#include "krocore/filesupport/Dir.h"
#include "krocore/utility/ImmutableString.h"
#include "krocore/utility/UTFString.h"
#include "krostorage/GitWrap.h"
#include "lifted.h"

namespace tandrels {

// Names of the entries of a project folder, made once at start-up.
extern const krocore::UTF16String kSyncFilename;                // "sync.sqlite3"
extern const krocore::UTF16String kPreRecoverySyncFilename;     // "pre_recovery_sync.sqlite3"
extern const krocore::UTF16String kDeletedFilename;             // "deleted"
extern const krocore::UTF16String kPreRecoveryDeletedFilename;  // "pre_recovery_deleted"
extern const krocore::UTF16String kVersionFilename;             // "version"
extern const krocore::UTF16String kPreRecoveryVersionFilename;  // "pre_recovery_version"
extern const krocore::UTF16String kRecoveryInfoFilename;        // "recovery_info.txt"

// 1: recovered (a recovery an interrupted run left half-done and finished now
// included); 0: skipped, declined or failed for this project only, with a
// line that says why when it had begun; -1: stop the walk (quit, or the
// project folder cannot be written).
int RescueTandrel(bool askEachProject, bool upgradeDataModel, const krocore::filesupport::Dir& projectFolder);

// Recovery stamping.
krocore::UTF8String GetNewProjectName(const krocore::utility::ImmutableString& name,
                                      const boost::posix_time::ptime& recoveryTime);
krocore::UTF8String GetRecoveredTimeComment(const boost::posix_time::ptime& recoveryTime,
                                            const boost::posix_time::ptime& lastModified);
// On false `reason`, when given, gets the system's reason.
bool WriteRecoveryInfoFile(const krocore::filesupport::Dir& projectFolder, const krocore::utility::ImmutableString& name,
                           const boost::posix_time::ptime& recoveryTime, const boost::posix_time::ptime& lastModified,
                           std::string* reason = nullptr);
// The console line of a project folder whose files cannot be written.
void WriteUnableToWriteFiles(const krocore::filesupport::Dir& projectFolder);
// The console line of a project that began and was not recovered, with why:
// "    Not recovered (<cause>) in <folder>".
void WriteNotRecovered(const krocore::filesupport::Dir& projectFolder, const std::string& cause);
// The commit of the recovered name and description, written into the store on
// top of `source` but not yet on "production" (PublishSessionProperties, or a
// PendingBranchMove from `source.production`, moves it there).
bool PrepareTandrelInfo(const krostorage::git::RepoPtr& repo, const Oxalin::dto::ProductionProperties& properties,
                        const boost::posix_time::ptime& recoveryTime, const boost::posix_time::ptime& lastModified,
                        const SessionSource& source, PreparedSession& prepared);

// Data-model version file and beta upgrade. On false `reason`, when given,
// names the file and the system's reason.
bool WriteUpgradedVersionFile(const krocore::filesupport::Dir& projectFolder, std::string* reason = nullptr);
// True when the folder was a beta folder and now has its ".kv2" name; the
// hub folder is synced after the rename, so that the next run finds that name.
bool UpgradeIfTandrelsBeta1(krocore::filesupport::Dir projectFolder);

}  // namespace tandrels
