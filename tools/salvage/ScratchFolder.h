// A private folder under the system's temporary folder, removed with all it
// holds when its owner goes: where salvage keeps its copies of a damaged
// store and what SQLite's recovery writes. Only its owner can enter it
// (0700; on Windows an access list that names the user alone), and the
// files salvage makes in it are its owner's alone too (0600).
#pragma once

#include <filesystem>
#include <system_error>

#include "krocore/filesupport/NativeFile.h"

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

// Makes the folder `path` that only its owner can enter or list. False with
// no error when it exists already; false with `ec` when it cannot be made.
bool MakeOwnerOnlyFolder(const std::filesystem::path& path, std::error_code& ec);
// A subfolder of a scratch folder, as private as it. Throws filesystem_error.
void MakeOwnerOnlySubfolder(const std::filesystem::path& path);

// Creates the new file `path` that only its owner can read or write.
// Throws krocore::config::kro_exception.
krocore::filesupport::NativeFile CreateOwnerOnlyFile(const std::filesystem::path& path);
// Makes a file that something else wrote readable by its owner only.
void RestrictToOwner(const std::filesystem::path& path);

// Removes the private folders of salvage runs that were killed (named by a
// process id no process has any more); every run does, so none stays.
void RemoveDeadRunsFolders();

// Copies the file `from` to the new file `to` (its owner's only), reading
// `from` only; its bytes as they are. Throws krocore::config::kro_exception.
void CopyFileBytes(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace salvage
