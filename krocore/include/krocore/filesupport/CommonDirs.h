// Well-known folders of the user's system.
#pragma once

#include "krocore/filesupport/Dir.h"

namespace krocore {
namespace filesupport {
namespace commondirs {

// The user's Documents folder: on Linux and other POSIX systems
// $XDG_DOCUMENTS_DIR when set, else $HOME/Documents; on Windows the Documents
// known folder. An empty Dir when none is known.
Dir KROSharedDocumentsDir();

}  // namespace commondirs
}  // namespace filesupport
}  // namespace krocore
