#include "krocore/filesupport/ByteStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "krocore/filesupport/PosixFile.h"

namespace krocore {
namespace filesupport {

namespace {

// Opens `path` with `flags`, retrying when a signal interrupts. Throws with
// `action` on failure. A folder is refused, as neither stream can use one.
UniqueFd OpenRegular(const std::filesystem::path& path, int flags, const char* action) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) ThrowFileError(action, path, errno);
    UniqueFd owner(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0) ThrowFileError(action, path, errno);
    if (S_ISDIR(st.st_mode)) ThrowFileError(action, path, EISDIR);
    return owner;
}

}  // namespace

IPlatformByteStream::IPlatformByteStream(const File& file, utility::Flags<unsigned int> /*flags: binary only*/)
    : mFile(file), mFd(OpenRegular(file.NativePath(), O_RDONLY, "Unable to open file for reading")) {}

uint64_t IPlatformByteStream::Length() const {
    struct stat st;
    if (::fstat(mFd.Get(), &st) != 0) ThrowFileError("Unable to get the length of file", mFile.NativePath(), errno);
    return static_cast<uint64_t>(st.st_size);
}

unsigned int IPlatformByteStream::ReadBlock(unsigned char* buffer, unsigned int count) {
    unsigned int done = 0;
    while (done < count) {
        ssize_t got = ::read(mFd.Get(), buffer + done, count - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            ThrowFileError("Unable to read file", mFile.NativePath(), errno);
        }
        if (got == 0) break;  // end of file
        done += static_cast<unsigned int>(got);
    }
    return done;
}

OPlatformByteStream::OPlatformByteStream(const File& file, utility::Flags<unsigned int> /*flags: binary only*/)
    : mFile(file), mFd(OpenRegular(file.NativePath(), O_WRONLY, "Unable to open file for writing")) {}

void OPlatformByteStream::WriteBlock(const unsigned char* bytes, unsigned int count) {
    unsigned int done = 0;
    while (done < count) {
        ssize_t put = ::write(mFd.Get(), bytes + done, count - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            ThrowFileError("Unable to write file", mFile.NativePath(), errno);
        }
        // A write that takes nothing would loop for ever.
        if (put == 0) ThrowFileError("Unable to write file", mFile.NativePath(), EIO);
        done += static_cast<unsigned int>(put);
    }
}

void OPlatformByteStream::Truncate(unsigned long long length, bool sync) {
    if (length > static_cast<unsigned long long>(std::numeric_limits<off_t>::max()))
        ThrowFileError("Unable to truncate file", mFile.NativePath(), EFBIG);
    int result;
    do {
        result = ::ftruncate(mFd.Get(), static_cast<off_t>(length));
    } while (result != 0 && errno == EINTR);
    if (result != 0) ThrowFileError("Unable to truncate file", mFile.NativePath(), errno);
    if (sync && ::fsync(mFd.Get()) != 0) ThrowFileError("Unable to flush file to disk", mFile.NativePath(), errno);
}

}  // namespace filesupport
}  // namespace krocore
