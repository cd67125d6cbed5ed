// The log file as the operating system holds it (private to krocore): opened
// for appending, so that records of several processes never overwrite each
// other; closed when destroyed. One source file per platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace krocore {
namespace logging {

class LogFile {
public:
    LogFile() = default;
    ~LogFile() { Close(); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens (making it when missing) the file at `path` for appending; false when it cannot.
    bool Open(const std::filesystem::path& path);
    bool IsOpen() const;
    // Appends all `length` bytes at the file's end; false when a write fails.
    bool Append(const char* text, size_t length);
    void Close();

private:
    // The descriptor or the handle, as an integer of either's size.
    intptr_t mHandle = -1;
};

}  // namespace logging
}  // namespace krocore
