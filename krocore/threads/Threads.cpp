#include "krocore/threads/Threads.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace krocore {
namespace threads {

namespace {
std::atomic<uint64_t> gMainThread{0};
}

boost::shared_ptr<void> RegisterCurrentThreadAsMainThread() {
    gMainThread.store(GetCurrentThreadID());
    // The registration is for the whole run; the handle only marks it.
    return boost::shared_ptr<void>(static_cast<void*>(nullptr), [](void*) {});
}

bool IsMainThread() { return gMainThread.load() != 0 && gMainThread.load() == GetCurrentThreadID(); }

uint64_t GetCurrentThreadID() { return static_cast<uint64_t>(::syscall(SYS_gettid)); }

}  // namespace threads
}  // namespace krocore
