#include "krostorage/Git.h"

namespace krostorage {
namespace git {

void Startup() { git_libgit2_init(); }

void Shutdown() { git_libgit2_shutdown(); }

}  // namespace git
}  // namespace krostorage
