// The part of NativeFile that is the same on every platform: who owns the
// handle. Opening, closing and the transfers are in NativeFilePosix.cpp and
// NativeFileWin32.cpp.
#include "krocore/filesupport/NativeFile.h"

#include <utility>

namespace krocore {
namespace filesupport {

NativeFile::~NativeFile() { Release(); }

NativeFile::NativeFile(NativeFile&& other) noexcept : mHandle(other.mHandle), mPath(std::move(other.mPath)) {
    other.mHandle = kClosed;
}

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
    if (this != &other) {
        Release();
        mHandle = other.mHandle;
        mPath = std::move(other.mPath);
        other.mHandle = kClosed;
    }
    return *this;
}

}  // namespace filesupport
}  // namespace krocore
