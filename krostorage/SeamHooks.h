// The place where a test build changes the storage layer: how long opening a
// repository waits for another process's lock. In the product it is the fixed
// default, always inlined; a source that includes this header is compiled once
// more with TANDRELS_TEST_SEAMS for the test programs (see
// krostorage/CMakeLists.txt), where testseams/TestSeams.cpp lets a test set it.
#pragma once

namespace krostorage {
namespace git {

// How long a database waits for another process's lock before giving up.
constexpr int kBusyTimeoutMilliseconds = 5000;

}  // namespace git

namespace seams {

#ifdef TANDRELS_TEST_SEAMS
int BusyTimeoutMilliseconds();
#else
[[gnu::always_inline]] inline int BusyTimeoutMilliseconds() { return git::kBusyTimeoutMilliseconds; }
#endif

}  // namespace seams
}  // namespace krostorage
