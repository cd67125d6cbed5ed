#include "filesupport/UserDatabase.h"

namespace krocore {
namespace filesupport {

// The fully static programs ask no user database: $HOME alone names the home.
bool HomeFromUserDatabase(std::filesystem::path& /*home*/) { return false; }

}  // namespace filesupport
}  // namespace krocore
