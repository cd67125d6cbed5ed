// Well-known folders of the user's system.
#pragma once

#include "krocore/filesupport/Dir.h"

namespace krocore {
namespace filesupport {
namespace commondirs {

// The shared documents folder: $XDG_DOCUMENTS_DIR when set, else
// $HOME/Documents (the home folder from the password database when $HOME is
// unset); an empty Dir when no home folder is known.
Dir KROSharedDocumentsDir();

}  // namespace commondirs
}  // namespace filesupport
}  // namespace krocore
