// Well-known folders of the user's system.
#pragma once

#include "krocore/filesupport/Dir.h"

namespace krocore {
namespace filesupport {
namespace commondirs {

// The shared documents folder: on Linux and other Unix $XDG_DOCUMENTS_DIR when
// set, else $HOME/Documents; /Users/Shared on macOS; Public Documents on Windows.
Dir KROSharedDocumentsDir();

}  // namespace commondirs
}  // namespace filesupport
}  // namespace krocore
