// The user's home folder from the system's user database, where $HOME is not
// set. Its own unit because the fully static programs (the portable tarball)
// link the one that asks nothing: a static C library can look users up only
// through shared libraries and /etc files of the system it runs on.
#pragma once

#include <filesystem>

namespace krocore {
namespace filesupport {

// The effective user's home folder (true), or false when none is known.
bool HomeFromUserDatabase(std::filesystem::path& home);

}  // namespace filesupport
}  // namespace krocore
