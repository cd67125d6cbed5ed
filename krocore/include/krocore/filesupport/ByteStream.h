// Binary byte streams over one regular file, closed when destroyed. A link, a
// FIFO, a device or a folder is never opened. Every failure throws
// config::kro_exception naming the action, the path and the reason. Counts and
// lengths are 64-bit.
#pragma once

#include <cstdint>

#include "krocore/filesupport/File.h"
#include "krocore/filesupport/NativeFile.h"
#include "krocore/utility/Flags.h"

namespace krocore {
namespace filesupport {

// Stream flag bits.
enum : unsigned int {
    kStreamBinary = 1,  // bytes as stored; the only mode there is
};

class IPlatformByteStream {
public:
    // Opens an existing file for reading at its first byte.
    IPlatformByteStream(const File& file, utility::Flags<unsigned int> flags);
    IPlatformByteStream(const IPlatformByteStream&) = delete;
    IPlatformByteStream& operator=(const IPlatformByteStream&) = delete;

    uint64_t Length() const;
    // Reads up to `count` bytes from the current position; returns how many were read.
    uint64_t ReadBlock(unsigned char* buffer, uint64_t count);

private:
    NativeFile mFile;
};

class OPlatformByteStream {
public:
    // Opens an existing file for writing at its first byte, keeping its content.
    OPlatformByteStream(const File& file, utility::Flags<unsigned int> flags);
    OPlatformByteStream(const OPlatformByteStream&) = delete;
    OPlatformByteStream& operator=(const OPlatformByteStream&) = delete;

    // Writes all `count` bytes at the current position.
    void WriteBlock(const unsigned char* bytes, uint64_t count);
    // Sets the file's length; with `sync`, also forces content and length to disk.
    void Truncate(unsigned long long length, bool sync);

private:
    NativeFile mFile;
};

}  // namespace filesupport
}  // namespace krocore
