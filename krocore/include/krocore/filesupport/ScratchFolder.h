// A private folder under the system's temporary folder, removed with all it
// holds when its owner goes, however it goes: where the support commands
// keep their copies of a user's store. Only its owner can enter it (0700; on
// Windows an access list that names the user alone, passed on to what is
// made inside), and the files made in it are its owner's alone too (0600).
// Its name, "<lead><process id>-<random>", cannot be guessed beforehand and
// is made exclusively: an entry another user made first is never used.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "krocore/filesupport/NativeFile.h"

namespace krocore {
namespace filesupport {

class ScratchFolder {
public:
    // `lead` starts the name ("tandrels-salvage-"). Throws
    // std::filesystem::filesystem_error when none can be made.
    explicit ScratchFolder(const std::string& lead);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return mPath; }

private:
    std::filesystem::path mPath;
};

// Makes the folder `path` that only its owner can enter or list. False with
// no error when an entry of that name exists already; false with `ec` when
// it cannot be made.
bool MakeOwnerOnlyFolder(const std::filesystem::path& path, std::error_code& ec);
// A subfolder of a scratch folder, as private as it. Throws filesystem_error.
void MakeOwnerOnlySubfolder(const std::filesystem::path& path);

// Creates the new file `path` that only its owner can read or write.
// Throws krocore::config::kro_exception.
NativeFile CreateOwnerOnlyFile(const std::filesystem::path& path);
// Makes a file that something else wrote readable by its owner only.
void RestrictToOwner(const std::filesystem::path& path);

// Removes the scratch folders named with `lead` of runs that were killed
// (named by a process id no process has any more); every run does, so none
// stays.
void RemoveDeadRunsFolders(const std::string& lead);

// Copies the file `from` to the new file `to` (its owner's only), reading
// `from` only; its bytes as they are, holes of a sparse file kept as holes.
// Throws krocore::config::kro_exception.
void CopyToOwnerOnlyFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies the folder `from` into the new folder `to` (its owner's only):
// folders and regular files (as CopyToOwnerOnlyFile), links as links (never
// followed); anything else (a FIFO, a device) is left out, never opened.
// Throws std::filesystem::filesystem_error or krocore::config::kro_exception.
void CopyFolderToOwnerOnly(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace filesupport
}  // namespace krocore
