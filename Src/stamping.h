// The marks of a recovery: the recovered name, the recovery comment, the text
// of "recovery_info.txt" and the recovery commit.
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

krocore::UTF8String GetNewProjectName(const krocore::utility::ImmutableString& name,
                                      const boost::posix_time::ptime& recoveryTime);
krocore::UTF8String GetRecoveredTimeComment(const boost::posix_time::ptime& recoveryTime,
                                            const boost::posix_time::ptime& lastModified);
// The bytes of "recovery_info.txt": old name, new name, the folder's name
// before the recovery, the recovery comment, the tool and its version.
std::string RecoveryInfoText(const krocore::utility::ImmutableString& name, const std::string& folderName,
                             const boost::posix_time::ptime& recoveryTime, const boost::posix_time::ptime& lastModified);
// Writes that file whole into the folder. On false `reason`, when given, gets
// the system's reason.
bool WriteRecoveryInfoFile(const krocore::filesupport::Dir& projectFolder, const krocore::utility::ImmutableString& name,
                           const boost::posix_time::ptime& recoveryTime, const boost::posix_time::ptime& lastModified,
                           std::string* reason = nullptr);
// The commit of the recovered name and description, written into the store on
// top of `source` but not yet on "production".
bool PrepareTandrelInfo(const krostorage::git::RepoPtr& repo, const Oxalin::dto::ProductionProperties& properties,
                        const boost::posix_time::ptime& recoveryTime, const boost::posix_time::ptime& lastModified,
                        const SessionSource& source, PreparedSession& prepared);

}  // namespace tandrels
