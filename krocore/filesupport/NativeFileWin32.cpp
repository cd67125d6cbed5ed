// The Win32 half of NativeFile: CreateFileW with FILE_FLAG_OPEN_REPARSE_POINT
// at every open, so a symbolic link or junction is opened as itself and then
// refused, and a check that a plain disk file was opened (not a folder, a
// device such as NUL or CON, or a pipe). Sharing allows others to read, write,
// rename and delete, as on POSIX.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "krocore/config/Config.h"
#include "krocore/filesupport/NativeFile.h"
#include "filesupport/PathText.h"
#include "filesupport/Win32File.h"

namespace krocore {
namespace filesupport {

namespace {

// Each call moves at most this much, so that a count always fits a DWORD.
constexpr uint64_t kMaxChunk = 1u << 30;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE Handle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Owns a handle until it is handed on.
struct HandleOwner {
    HANDLE handle;
    ~HandleOwner() {
        if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
    intptr_t Release() {
        const intptr_t value = reinterpret_cast<intptr_t>(handle);
        handle = INVALID_HANDLE_VALUE;
        return value;
    }
};

[[noreturn]] void ThrowNotRegular(const char* action, const std::filesystem::path& path, const char* what) {
    throw config::kro_exception(action, NativeToBytes(path), what);
}

[[noreturn]] void ThrowLastError(const char* action, const std::filesystem::path& path) {
    ThrowFileError(action, path, ErrnoFromWin32(::GetLastError()));
}

// Opens with `access` and `disposition`, and checks that a plain disk file was
// opened: anything else is closed again and refused.
// Another program's brief hold of the file is waited out (RetriedWhileHeld).
intptr_t OpenRegular(const std::filesystem::path& path, DWORD access, DWORD disposition, const char* action) {
    HandleOwner file{INVALID_HANDLE_VALUE};
    const DWORD error = RetriedWhileHeld([&] {
        file.handle = ::CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file.handle != INVALID_HANDLE_VALUE) return static_cast<DWORD>(ERROR_SUCCESS);
        const DWORD failure = ::GetLastError();
        // A folder cannot be opened as a file, and waiting will not change that.
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (failure == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return static_cast<DWORD>(ERROR_DIRECTORY);
        return failure;
    });
    if (error != ERROR_SUCCESS) {
        // Say what a folder is.
        if (error == ERROR_DIRECTORY) ThrowFileError(action, path, disposition == CREATE_NEW ? EEXIST : EISDIR);
        ThrowFileError(action, path, ErrnoFromWin32(error));
    }
    if (::GetFileType(file.handle) != FILE_TYPE_DISK) ThrowNotRegular(action, path, "not a regular file");
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(file.handle, &info)) ThrowLastError(action, path);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        ThrowNotRegular(action, path, "is a symbolic link, which is not followed");
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ThrowFileError(action, path, EISDIR);
    return file.Release();
}

}  // namespace

void NativeFile::Release() noexcept {
    if (mHandle != kClosed) ::CloseHandle(Handle(mHandle));
    mHandle = kClosed;
}

NativeFile NativeFile::OpenForReading(const std::filesystem::path& path) {
    return NativeFile(OpenRegular(path, GENERIC_READ, OPEN_EXISTING, "Unable to open file for reading"), path);
}

NativeFile NativeFile::OpenForWriting(const std::filesystem::path& path) {
    return NativeFile(OpenRegular(path, GENERIC_WRITE, OPEN_EXISTING, "Unable to open file for writing"), path);
}

NativeFile NativeFile::CreateNew(const std::filesystem::path& path) {
    // CREATE_NEW fails on any entry of that name, a dangling link included.
    return NativeFile(OpenRegular(path, GENERIC_WRITE, CREATE_NEW, "Unable to create file"), path);
}

uint64_t NativeFile::Length() const {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(Handle(mHandle), &size)) ThrowLastError("Unable to get the length of file", mPath);
    return static_cast<uint64_t>(size.QuadPart);
}

uint64_t NativeFile::Read(void* buffer, uint64_t count) {
    unsigned char* bytes = static_cast<unsigned char*>(buffer);
    uint64_t done = 0;
    while (done < count) {
        const DWORD chunk = static_cast<DWORD>(std::min(count - done, kMaxChunk));
        DWORD got = 0;
        if (!::ReadFile(Handle(mHandle), bytes + done, chunk, &got, nullptr)) ThrowLastError("Unable to read file", mPath);
        if (got == 0) break;  // end of file
        done += got;
    }
    return done;
}

void NativeFile::Write(const void* data, uint64_t count) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    uint64_t done = 0;
    while (done < count) {
        const DWORD chunk = static_cast<DWORD>(std::min(count - done, kMaxChunk));
        DWORD put = 0;
        if (!::WriteFile(Handle(mHandle), bytes + done, chunk, &put, nullptr)) ThrowLastError("Unable to write file", mPath);
        // A write that takes nothing would loop for ever.
        if (put == 0) ThrowFileError("Unable to write file", mPath, EIO);
        done += put;
    }
}

void NativeFile::Truncate(uint64_t length) {
    if (length > static_cast<uint64_t>(INT64_MAX)) ThrowFileError("Unable to truncate file", mPath, EFBIG);
    // Sets the length without moving the file position, as ftruncate does.
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
    if (!::SetFileInformationByHandle(Handle(mHandle), FileEndOfFileInfo, &end, sizeof end))
        ThrowLastError("Unable to truncate file", mPath);
}

void NativeFile::Seek(uint64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (offset > static_cast<uint64_t>(INT64_MAX) || !::SetFilePointerEx(Handle(mHandle), to, nullptr, FILE_BEGIN))
        ThrowLastError("Unable to seek in file", mPath);
}

// Files of a Windows store are not made sparse; every byte counts as data.
uint64_t NativeFile::DataFrom(uint64_t offset) const { return offset; }

void NativeFile::SetPermissionBits(int) {}

void NativeFile::Sync() {
    if (!::FlushFileBuffers(Handle(mHandle))) ThrowLastError("Unable to flush file to disk", mPath);
}

void NativeFile::Close() {
    if (mHandle == kClosed) return;
    const HANDLE file = Handle(mHandle);
    mHandle = kClosed;
    if (!::CloseHandle(file)) ThrowLastError("Unable to close file", mPath);
}

}  // namespace filesupport
}  // namespace krocore
