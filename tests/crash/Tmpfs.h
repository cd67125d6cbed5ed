// A small tmpfs over a hub, for the full-disk and read-only tests: mounted for
// the object's life (root only), and filled to a chosen number of free blocks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace crash {

// A tmpfs of `bytes` mounted over `where` for the object's life. When the test
// failed while it was mounted, the contents are copied to `where` +
// ".at-failure" before it goes.
class TmpfsMount {
public:
    TmpfsMount(const std::filesystem::path& where, uint64_t bytes);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;
    bool Mounted() const { return mMounted; }
    // Mounts it again read-only; false (with Error()) when that fails.
    bool RemountReadOnly();
    const std::string& Error() const { return mError; }

private:
    std::filesystem::path mWhere;
    bool mMounted = false;
    bool mFailedBefore = false;
    std::string mError;
};

// Fills the file system that holds `dir` with the file `dir`/"filler" until
// exactly `freeBlocks` blocks are left; false when that cannot be done.
bool FillUpTo(const std::filesystem::path& dir, uint64_t freeBlocks, std::string& error);

}  // namespace crash
