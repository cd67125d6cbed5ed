// Well-known folders of the user's system.
#pragma once

#include "krocore/filesupport/Dir.h"

namespace krocore {
namespace filesupport {
namespace commondirs {

// The user's Documents folder. On Linux and other POSIX systems, by the
// desktop's convention: $XDG_DOCUMENTS_DIR when set, else the XDG_DOCUMENTS_DIR
// line of $XDG_CONFIG_HOME/user-dirs.dirs (~/.config/user-dirs.dirs), else
// ~/Documents. On Windows the Documents known folder. An empty Dir when none
// is known.
Dir KROSharedDocumentsDir();

}  // namespace commondirs
}  // namespace filesupport
}  // namespace krocore
