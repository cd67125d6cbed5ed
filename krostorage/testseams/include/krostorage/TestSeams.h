// Seams for tests of the storage layer. Linked only into the test programs.
#pragma once

namespace krostorage {
namespace testseams {

// How long a repository opened from now on waits for another process's lock
// on its database before giving up (5000 ms until changed).
void SetBusyTimeout(int milliseconds);

}  // namespace testseams
}  // namespace krostorage
