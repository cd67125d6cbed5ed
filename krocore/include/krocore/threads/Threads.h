// Thread identity.
#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

namespace krocore {
namespace threads {

// Called by the driver from its main thread at start-up. Nothing in the layer
// asks which thread is the main one, so nothing is recorded; the handle may be
// dropped at once.
boost::shared_ptr<void> RegisterCurrentThreadAsMainThread();
// The operating system's id of the calling thread.
uint64_t GetCurrentThreadID();

}  // namespace threads
}  // namespace krocore
