#include "krocore/threads/Threads.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace krocore {
namespace threads {

boost::shared_ptr<void> RegisterCurrentThreadAsMainThread() {
    return boost::shared_ptr<void>(static_cast<void*>(nullptr), [](void*) {});
}

uint64_t GetCurrentThreadID() { return static_cast<uint64_t>(::syscall(SYS_gettid)); }

}  // namespace threads
}  // namespace krocore
