// The thread id on Windows, as Task Manager and debuggers show it.
#include <windows.h>

#include "krocore/threads/Threads.h"

namespace krocore {
namespace threads {

uint64_t GetCurrentThreadID() { return static_cast<uint64_t>(::GetCurrentThreadId()); }

}  // namespace threads
}  // namespace krocore
