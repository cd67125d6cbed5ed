/*
 * Registration hands back a null pointer whose deleter does nothing, so releasing it has no
 * effect.
 */
#include "krocore/threads/Threads.h"

namespace krocore {
namespace threads {

boost::shared_ptr<void> RegisterCurrentThreadAsMainThread() {
    return boost::shared_ptr<void>(static_cast<void*>(nullptr), [](void*) {});
}

}  // namespace threads
}  // namespace krocore
