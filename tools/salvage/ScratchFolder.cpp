/*
 * Names each scratch folder by process id and a counter, so a later run can tell from the name
 * alone whether its maker may still be alive. The constructor takes the first free number and the
 * destructor deletes the tree. RemoveDeadRunsFolders clears what is left when a process dies
 * before its destructor runs. It parses the names the constructor builds, so the two must change
 * together.
 */
#include "ScratchFolder.h"

#include <string>

#include "krocore/filesupport/NativeEntry.h"

namespace fs = std::filesystem;

namespace salvage {

namespace {

const char kLead[] = "tandrels-salvage-";

}  // namespace

void RemoveDeadRunsFolders() {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) return;
    const std::string lead = kLead;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().u8string();
        if (name.compare(0, lead.size(), lead) != 0) continue;
        // In "tandrels-salvage-4711-0" the lead ends at 17 and this dash is at 21, giving the id
        // "4711". Names with no id or no dash are left alone.
        const size_t dash = name.find('-', lead.size());
        if (dash == std::string::npos || dash == lead.size()) continue;
        const std::string pid = name.substr(lead.size(), dash - lead.size());
        // At most nine digits, so stoul cannot overflow even a 32-bit unsigned long.
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9) continue;
        if (krocore::filesupport::ProcessMayBeRunning(std::stoul(pid))) continue;
        std::error_code ignored;
        // symlink_status does not follow links, so a link that bears such a name is left in place.
        // A failed removal doesn't stop the sweep.
        if (fs::is_directory(fs::symlink_status(it->path(), ignored))) fs::remove_all(it->path(), ignored);
    }
}

ScratchFolder::ScratchFolder() {
    const fs::path base = fs::temp_directory_path();
    const std::string stem = kLead + std::to_string(krocore::filesupport::CurrentProcessId()) + "-";
    for (unsigned n = 0;; ++n) {
        const fs::path candidate = base / (stem + std::to_string(n));
        std::error_code ec;
        // False without an error means the name is taken, so the next number is tried; a real
        // error ends the loop by throwing, or it would go on without end.
        if (MakeOwnerOnlyFolder(candidate, ec)) {
            mPath = candidate;
            return;
        }
        if (ec) throw fs::filesystem_error("cannot make a scratch folder", candidate, ec);
    }
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    // The error_code form, as a destructor must not throw.
    fs::remove_all(mPath, ec);
}

void MakeOwnerOnlySubfolder(const fs::path& path) {
    std::error_code ec;
    if (!MakeOwnerOnlyFolder(path, ec)) {
        // Unlike in the constructor, an existing folder is a failure here: the caller asked for
        // this very path, and its contents would not be its own.
        if (!ec) ec = std::make_error_code(std::errc::file_exists);
        throw fs::filesystem_error("cannot make a scratch folder", path, ec);
    }
}

krocore::filesupport::NativeFile CreateOwnerOnlyFile(const fs::path& path) {
    krocore::filesupport::NativeFile file = krocore::filesupport::NativeFile::CreateNew(path);
    // Before a byte is written; the folder keeps others out in any case.
    RestrictToOwner(path);
    return file;
}

void RestrictToOwner(const fs::path& path) {
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
}

void CopyFileBytes(const fs::path& from, const fs::path& to) {
    krocore::filesupport::NativeFile source = krocore::filesupport::NativeFile::OpenForReading(from);
    krocore::filesupport::NativeFile target = CreateOwnerOnlyFile(to);
    static const uint64_t kChunk = 1 << 20;
    std::string buffer(kChunk, '\0');
    // Writes just the n bytes read, so a short last chunk adds no padding; a read of 0 ends the
    // copy, and an empty source gives an empty file.
    for (uint64_t n; (n = source.Read(&buffer[0], kChunk)) > 0;) target.Write(buffer.data(), n);
    target.Close();
}

}  // namespace salvage
