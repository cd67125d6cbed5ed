// Thread identity.
#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

namespace krocore {
namespace threads {

// Marks the calling thread as the main thread. The handle may be dropped at once;
// the registration lasts for the run.
boost::shared_ptr<void> RegisterCurrentThreadAsMainThread();
bool IsMainThread();
// The operating system's id of the calling thread.
uint64_t GetCurrentThreadID();

}  // namespace threads
}  // namespace krocore
