// One open file of the operating system, closed when its owner goes. Opening
// never follows a link in the last component and never blocks on a FIFO or a
// device: only regular files are opened. Every failure throws
// config::kro_exception with the action, the path and the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace krocore {
namespace filesupport {

class NativeFile {
public:
    NativeFile() = default;  // not open
    ~NativeFile();
    NativeFile(NativeFile&& other) noexcept;
    NativeFile& operator=(NativeFile&& other) noexcept;
    NativeFile(const NativeFile&) = delete;
    NativeFile& operator=(const NativeFile&) = delete;

    // An existing regular file, for reading from its first byte.
    static NativeFile OpenForReading(const std::filesystem::path& path);
    // An existing regular file, for writing from its first byte; its content is kept.
    static NativeFile OpenForWriting(const std::filesystem::path& path);
    // A new, empty regular file for writing; fails (EEXIST) when any entry has the name.
    static NativeFile CreateNew(const std::filesystem::path& path);

    bool IsOpen() const { return mHandle != kClosed; }
    const std::filesystem::path& Path() const { return mPath; }

    uint64_t Length() const;
    // Reads up to `count` bytes; fewer only at the end of the file.
    uint64_t Read(void* buffer, uint64_t count);
    // Writes all `count` bytes.
    void Write(const void* bytes, uint64_t count);
    void Truncate(uint64_t length);
    // Moves the position of the next Read or Write to `offset` from the start.
    void Seek(uint64_t offset);
    // The first offset at or after `offset` that may hold data, skipping the
    // holes of a sparse file where the system tells them (Length() when only
    // a hole follows); `offset` itself where it does not.
    uint64_t DataFrom(uint64_t offset) const;
    // Gives the file the permission bits `bits` (of 0777; see
    // PermissionBitsOf); nothing for -1, nor on Windows.
    void SetPermissionBits(int bits);
    // Forces content and length to the disk.
    void Sync();
    // Closes now, reporting a failed close (some file systems report write
    // errors only there).
    void Close();

private:
    static constexpr intptr_t kClosed = -1;
    NativeFile(intptr_t handle, std::filesystem::path path) : mHandle(handle), mPath(std::move(path)) {}
    void Release() noexcept;

    intptr_t mHandle = kClosed;  // a descriptor, or a Windows HANDLE
    std::filesystem::path mPath;
};

}  // namespace filesupport
}  // namespace krocore
