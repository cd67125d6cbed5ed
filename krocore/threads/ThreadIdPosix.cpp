// The thread id on Linux: the kernel's id, as ps and /proc show it.
#include <sys/syscall.h>
#include <unistd.h>

#include "krocore/threads/Threads.h"

namespace krocore {
namespace threads {

uint64_t GetCurrentThreadID() { return static_cast<uint64_t>(::syscall(SYS_gettid)); }

}  // namespace threads
}  // namespace krocore
