#include "krostorage/Git.h"

namespace krostorage {
namespace git {

void Startup() {
    git_libgit2_init();
    // Ref files are fsynced like the objects, so a moved branch survives a crash.
    git_libgit2_opts(GIT_OPT_ENABLE_FSYNC_GITDIR, 1);
}

void Shutdown() { git_libgit2_shutdown(); }

}  // namespace git
}  // namespace krostorage
