/*
 * Closes the held descriptor on destruction or replacement; resetting to the same descriptor
 * leaves it open.
 */
#include "krocore/filesupport/UniqueFd.h"

#include <unistd.h>

namespace krocore {
namespace filesupport {

UniqueFd::~UniqueFd() { Reset(); }

void UniqueFd::Reset(int fd) noexcept {
    if (mFd >= 0 && mFd != fd) ::close(mFd);
    mFd = fd;
}

}  // namespace filesupport
}  // namespace krocore
