// The test behaviour of the storage layer's seam hook (SeamHooks.h) and the
// call through which tests set it. Only the test programs link this.
#include "krostorage/TestSeams.h"

#include <atomic>

#include "SeamHooks.h"

namespace krostorage {

namespace {

std::atomic<int> gBusyTimeoutMilliseconds{git::kBusyTimeoutMilliseconds};

}  // namespace

int seams::BusyTimeoutMilliseconds() { return gBusyTimeoutMilliseconds.load(); }

void testseams::SetBusyTimeout(int milliseconds) { gBusyTimeoutMilliseconds.store(milliseconds); }

}  // namespace krostorage
