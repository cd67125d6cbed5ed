// The POSIX half of NativeFile: O_NOFOLLOW and O_NONBLOCK at every open, and
// fstat to refuse anything but a regular file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string>

#include "krocore/config/Config.h"
#include "krocore/filesupport/NativeFile.h"
#include "filesupport/PosixFile.h"

namespace krocore {
namespace filesupport {

namespace {

// Each call moves at most this much, so that a count never overflows ssize_t.
constexpr uint64_t kMaxChunk = 1u << 30;

int Fd(intptr_t handle) { return static_cast<int>(handle); }

[[noreturn]] void ThrowNotRegular(const char* action, const std::filesystem::path& path, const char* what) {
    throw config::kro_exception(action, path.native(), what);
}

int OpenRetrying(const std::filesystem::path& path, int flags, const char* action) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return fd;
    const int error = errno;
    // O_NOFOLLOW reports a link as ELOOP, and a FIFO without a reader as ENXIO;
    // say what the entry is instead.
    struct stat st;
    if ((error == ELOOP || error == ENXIO) && ::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) ThrowNotRegular(action, path, "is a symbolic link, which is not followed");
        if (!S_ISREG(st.st_mode)) ThrowNotRegular(action, path, "not a regular file");
    }
    ThrowFileError(action, path, error);
}

// Opens and checks that a regular file was opened: a FIFO or device opened
// without blocking, or a folder, is closed again and refused.
UniqueFd OpenRegular(const std::filesystem::path& path, int flags, const char* action) {
    UniqueFd fd(OpenRetrying(path, flags, action));
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0) ThrowFileError(action, path, errno);
    if (S_ISDIR(st.st_mode)) ThrowFileError(action, path, EISDIR);
    if (!S_ISREG(st.st_mode)) ThrowNotRegular(action, path, "not a regular file");
    // Regular files ignore O_NONBLOCK; clear it anyway so that no later call
    // depends on that.
    const int status = ::fcntl(fd.Get(), F_GETFL);
    if (status >= 0) ::fcntl(fd.Get(), F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

}  // namespace

void NativeFile::Release() noexcept {
    if (mHandle != kClosed) ::close(Fd(mHandle));
    mHandle = kClosed;
}

NativeFile NativeFile::OpenForReading(const std::filesystem::path& path) {
    return NativeFile(OpenRegular(path, O_RDONLY, "Unable to open file for reading").Release(), path);
}

NativeFile NativeFile::OpenForWriting(const std::filesystem::path& path) {
    return NativeFile(OpenRegular(path, O_WRONLY, "Unable to open file for writing").Release(), path);
}

NativeFile NativeFile::CreateNew(const std::filesystem::path& path) {
    // O_EXCL fails on any entry of that name, a dangling link included.
    return NativeFile(OpenRegular(path, O_WRONLY | O_CREAT | O_EXCL, "Unable to create file").Release(), path);
}

uint64_t NativeFile::Length() const {
    struct stat st;
    if (::fstat(Fd(mHandle), &st) != 0) ThrowFileError("Unable to get the length of file", mPath, errno);
    return static_cast<uint64_t>(st.st_size);
}

uint64_t NativeFile::Read(void* buffer, uint64_t count) {
    unsigned char* bytes = static_cast<unsigned char*>(buffer);
    uint64_t done = 0;
    while (done < count) {
        const uint64_t chunk = std::min(count - done, kMaxChunk);
        const ssize_t got = ::read(Fd(mHandle), bytes + done, static_cast<size_t>(chunk));
        if (got < 0) {
            if (errno == EINTR) continue;
            ThrowFileError("Unable to read file", mPath, errno);
        }
        if (got == 0) break;  // end of file
        done += static_cast<uint64_t>(got);
    }
    return done;
}

void NativeFile::Write(const void* data, uint64_t count) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    uint64_t done = 0;
    while (done < count) {
        const uint64_t chunk = std::min(count - done, kMaxChunk);
        const ssize_t put = ::write(Fd(mHandle), bytes + done, static_cast<size_t>(chunk));
        if (put < 0) {
            if (errno == EINTR) continue;
            ThrowFileError("Unable to write file", mPath, errno);
        }
        // A write that takes nothing would loop for ever.
        if (put == 0) ThrowFileError("Unable to write file", mPath, EIO);
        done += static_cast<uint64_t>(put);
    }
}

void NativeFile::Truncate(uint64_t length) {
    if (length > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
        ThrowFileError("Unable to truncate file", mPath, EFBIG);
    int result;
    do {
        result = ::ftruncate(Fd(mHandle), static_cast<off_t>(length));
    } while (result != 0 && errno == EINTR);
    if (result != 0) ThrowFileError("Unable to truncate file", mPath, errno);
}

void NativeFile::Seek(uint64_t offset) {
    if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
        ThrowFileError("Unable to seek in file", mPath, EFBIG);
    if (::lseek(Fd(mHandle), static_cast<off_t>(offset), SEEK_SET) < 0)
        ThrowFileError("Unable to seek in file", mPath, errno);
}

uint64_t NativeFile::DataFrom(uint64_t offset) const {
    if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return offset;
    // lseek(SEEK_DATA) moves the position; a read from there is what the caller wants next anyway.
    const off_t data = ::lseek(Fd(mHandle), static_cast<off_t>(offset), SEEK_DATA);
    if (data >= 0) return static_cast<uint64_t>(data);
    // ENXIO: nothing but a hole up to the end. Other errors (a file system
    // without SEEK_DATA): treat everything as data.
    if (errno == ENXIO) return std::max(offset, Length());
    return offset;
}

void NativeFile::SetPermissionBits(int bits) {
    if (bits < 0) return;
    if (::fchmod(Fd(mHandle), static_cast<mode_t>(bits & 0777)) != 0)
        ThrowFileError("Unable to set the permissions of file", mPath, errno);
}

void NativeFile::Sync() {
    if (::fsync(Fd(mHandle)) != 0) ThrowFileError("Unable to flush file to disk", mPath, errno);
}

void NativeFile::Close() {
    if (mHandle == kClosed) return;
    const int fd = Fd(mHandle);
    mHandle = kClosed;
    // Linux closes the descriptor even when close fails: never retry.
    if (::close(fd) != 0 && errno != EINTR) ThrowFileError("Unable to close file", mPath, errno);
}

}  // namespace filesupport
}  // namespace krocore
