/*
 * Block streams over a platform file: each constructor opens the file by its native path, one for
 * reading and one for writing, and the other calls go straight to that open NativeFile.
 */
#include "krocore/filesupport/ByteStream.h"

namespace krocore {
namespace filesupport {

IPlatformByteStream::IPlatformByteStream(const File& file, utility::Flags<unsigned int> /*flags: binary only*/)
    : mFile(NativeFile::OpenForReading(file.NativePath())) {}

uint64_t IPlatformByteStream::Length() const { return mFile.Length(); }

uint64_t IPlatformByteStream::ReadBlock(unsigned char* buffer, uint64_t count) { return mFile.Read(buffer, count); }

OPlatformByteStream::OPlatformByteStream(const File& file, utility::Flags<unsigned int> /*flags: binary only*/)
    : mFile(NativeFile::OpenForWriting(file.NativePath())) {}

void OPlatformByteStream::WriteBlock(const unsigned char* bytes, uint64_t count) { mFile.Write(bytes, count); }

void OPlatformByteStream::Truncate(unsigned long long length, bool sync) {
    mFile.Truncate(length);
    // Syncing comes after the cut, so that it covers the new length.
    if (sync) mFile.Sync();
}

}  // namespace filesupport
}  // namespace krocore
