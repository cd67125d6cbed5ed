/*
 * Keeps one append-mode descriptor, with -1 for closed, and writes each buffer to it in full.
 */
#include "logging/LogFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace krocore {
namespace logging {

bool LogFile::Open(const std::filesystem::path& path) {
    Close();
    mHandle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    return IsOpen();
}

bool LogFile::IsOpen() const { return mHandle >= 0; }

bool LogFile::Append(const char* text, size_t length) {
    const int fd = static_cast<int>(mHandle);
    while (length > 0) {
        // A write may take only part: 60 of 100 bytes leaves 40 for the next round.
        const ssize_t written = ::write(fd, text, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

void LogFile::Close() {
    if (mHandle >= 0) ::close(static_cast<int>(mHandle));
    // Without this, the destructor's Close could close a descriptor number already reused
    // elsewhere.
    mHandle = -1;
}

}  // namespace logging
}  // namespace krocore
