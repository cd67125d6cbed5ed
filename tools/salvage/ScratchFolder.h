// A private folder under the system's temporary folder, removed with all it
// holds when its owner goes: where salvage keeps its copies of a damaged
// store and what SQLite's recovery writes.
#pragma once

#include <filesystem>

namespace salvage {

class ScratchFolder {
public:
    // Throws std::filesystem::filesystem_error when none can be made.
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return mPath; }

private:
    std::filesystem::path mPath;
};

// Removes the private folders of salvage runs that were killed (named by a
// process id no process has any more); every run does, so none stays.
void RemoveDeadRunsFolders();

// Copies the file `from` to the new file `to`, reading `from` only; its
// bytes as they are. Throws krocore::config::kro_exception.
void CopyFileBytes(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace salvage
