// The desktop's user folders as xdg-user-dirs records them in user-dirs.dirs
// (private to krocore). Only the Documents entry is read.
#pragma once

#include <filesystem>
#include <string>

namespace krocore {
namespace filesupport {

// The Documents folder that `text`, a user-dirs.dirs file, names for a user
// whose home folder is `home`. Lines have the form xdg-user-dirs writes:
//   XDG_DOCUMENTS_DIR="$HOME/Dokumente"   (below the home folder)
//   XDG_DOCUMENTS_DIR="/srv/docs"         (an absolute path)
// with '\' escaping the next character; "$HOME/" alone is the home folder
// itself (xdg-user-dirs' way of switching a folder off, which leaves the
// applications using the home folder). Other lines (comments, other folders,
// lines of another form) are passed over; the last Documents line wins.
// False, leaving `documents` as it is, when no line names it.
bool DocumentsFromUserDirs(const std::string& text, const std::filesystem::path& home,
                           std::filesystem::path& documents);

// The same, read from the file at `file`; false also when it cannot be read.
bool DocumentsFromUserDirsFile(const std::filesystem::path& file, const std::filesystem::path& home,
                               std::filesystem::path& documents);

}  // namespace filesupport
}  // namespace krocore
