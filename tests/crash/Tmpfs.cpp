/*
 * Mounts a size-limited tmpfs that lives as long as its object, and fills a file system to an
 * exact number of free blocks. A missing root privilege or a failed mount does not throw but is
 * kept as error text, so callers check Mounted() before they use the directory. The destructor
 * acts only on a mount that succeeded. FillUpTo shares no state with the class and works on
 * whatever file system holds the directory it is given.
 */
#include "crash/Tmpfs.h"

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <vector>

#include <gtest/gtest.h>

namespace crash {

namespace fs = std::filesystem;

TmpfsMount::TmpfsMount(const fs::path& where, uint64_t bytes)
    : mWhere(where), mFailedBefore(testing::Test::HasFailure()) {
    if (geteuid() != 0) {
        mError = "mounting a tmpfs needs root";
        return;
    }
    // Comes after the root check, so a run without root creates no directory.
    fs::create_directories(where);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        mError = std::string("mount -t tmpfs failed: ") + std::strerror(errno);
        return;
    }
    mMounted = true;
}

bool TmpfsMount::RemountReadOnly() {
    // `mMounted` stays true either way, so the destructor still unmounts.
    if (::mount("tmpfs", mWhere.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0) return true;
    mError = std::string("mount -o remount,ro failed: ") + std::strerror(errno);
    return false;
}

TmpfsMount::~TmpfsMount() {
    if (!mMounted) return;
    // HasFailure() covers the whole test so far; comparing it with the value taken at construction
    // keeps an earlier failure from triggering a copy here.
    if (testing::Test::HasFailure() && !mFailedBefore) {
        std::error_code ec;
        const fs::path copy = mWhere.string() + ".at-failure";
        fs::copy(mWhere, copy, fs::copy_options::recursive, ec);
        std::cerr << "Copied the failed test's tmpfs to " << copy << std::endl;
    }
    // A plain unmount fails while something still uses the mount; MNT_DETACH then takes it out of
    // the tree at once and lets it go when its last use ends.
    if (::umount(mWhere.c_str()) != 0) ::umount2(mWhere.c_str(), MNT_DETACH);
}

bool FillUpTo(const fs::path& dir, uint64_t freeBlocks, std::string& error) {
    const fs::path filler = dir / "filler";
    auto available = [&](uint64_t& blocks, uint64_t& blockSize) {
        struct statvfs st;
        if (::statvfs(dir.c_str(), &st) != 0) return false;
        blocks = st.f_bavail;
        blockSize = st.f_frsize;
        return true;
    };
    uint64_t blocks = 0, blockSize = 0;
    // The file's own blocks are not all the space it costs: measure and correct.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (!available(blocks, blockSize)) {
            error = std::string("statvfs failed: ") + std::strerror(errno);
            return false;
        }
        if (blocks == freeBlocks) return true;
        std::error_code ec;
        const uint64_t size = fs::exists(filler) ? fs::file_size(filler) : 0;
        // At most one of these two is non-zero, and the comparisons keep the unsigned subtractions
        // from wrapping. With 256 blocks free, 10 wanted and 4096-byte blocks, the excess is 246 *
        // 4096 = 1007616 bytes.
        const uint64_t excess = blocks > freeBlocks ? (blocks - freeBlocks) * blockSize : 0;
        const uint64_t shortfall = blocks < freeBlocks ? (freeBlocks - blocks) * blockSize : 0;
        // Space can be won back only from the filler, so a shortfall larger than it cannot be met.
        if (shortfall > size) {
            error = "the file system has only " + std::to_string(blocks) + " free blocks";
            return false;
        }
        if (shortfall > 0) {
            fs::resize_file(filler, size - shortfall, ec);
            continue;
        }
        // Appends real zeros, since growing the file by resizing would leave a hole that takes up
        // no blocks.
        std::ofstream out(filler, std::ios::binary | std::ios::app);
        const std::vector<char> zeros(static_cast<size_t>(blockSize), '\0');
        for (uint64_t written = 0; written < excess; written += blockSize)
            out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
        // Closing flushes the stream's buffer, so the next round measures all that was written.
        out.close();
    }
    error = "free space did not settle at " + std::to_string(freeBlocks) + " blocks (now " + std::to_string(blocks) +
            ")";
    return false;
}

}  // namespace crash
