#include "logging/LogFile.h"

#include <windows.h>

namespace krocore {
namespace logging {

namespace {

HANDLE AsHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

bool LogFile::Open(const std::filesystem::path& path) {
    Close();
    // Append-only access: every write goes to the end, as O_APPEND does. Others
    // may read, write, rename and delete the file while it is open.
    const HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    mHandle = reinterpret_cast<intptr_t>(file);
    return IsOpen();
}

bool LogFile::IsOpen() const { return AsHandle(mHandle) != INVALID_HANDLE_VALUE; }

bool LogFile::Append(const char* text, size_t length) {
    while (length > 0) {
        const DWORD chunk = length > 0x40000000u ? 0x40000000u : static_cast<DWORD>(length);
        DWORD written = 0;
        if (!::WriteFile(AsHandle(mHandle), text, chunk, &written, nullptr) || written == 0) return false;
        text += written;
        length -= written;
    }
    return true;
}

void LogFile::Close() {
    if (IsOpen()) ::CloseHandle(AsHandle(mHandle));
    mHandle = reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);
}

}  // namespace logging
}  // namespace krocore
