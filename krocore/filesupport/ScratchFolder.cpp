#include "krocore/filesupport/ScratchFolder.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "krocore/filesupport/NativeEntry.h"

namespace fs = std::filesystem;

namespace krocore {
namespace filesupport {

namespace {

// 64 bits from the system's random source: a name no one can make first on purpose.
std::string RandomPart() {
    std::random_device source;
    char text[17];
    std::snprintf(text, sizeof text, "%08x%08x", static_cast<unsigned>(source()), static_cast<unsigned>(source()));
    return text;
}

bool AllZero(const char* bytes, uint64_t count) {
    return std::all_of(bytes, bytes + count, [](char c) { return c == 0; });
}

}  // namespace

void RemoveDeadRunsFolders(const std::string& lead) {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) return;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().u8string();
        if (name.compare(0, lead.size(), lead) != 0) continue;
        const size_t dash = name.find('-', lead.size());
        if (dash == std::string::npos || dash == lead.size()) continue;
        const std::string pid = name.substr(lead.size(), dash - lead.size());
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9) continue;
        if (ProcessMayBeRunning(std::stoul(pid))) continue;
        std::error_code ignored;
        if (fs::is_directory(fs::symlink_status(it->path(), ignored))) fs::remove_all(it->path(), ignored);
    }
}

ScratchFolder::ScratchFolder(const std::string& lead) {
    const fs::path base = fs::temp_directory_path();
    const std::string stem = lead + std::to_string(CurrentProcessId()) + "-";
    // Another name is drawn only when one is taken; a few tries are plenty.
    for (unsigned tries = 0;; ++tries) {
        const fs::path candidate = base / (stem + RandomPart());
        std::error_code ec;
        if (MakeOwnerOnlyFolder(candidate, ec)) {
            mPath = candidate;
            return;
        }
        if (!ec && tries >= 16) ec = std::make_error_code(std::errc::file_exists);
        if (ec) throw fs::filesystem_error("cannot make a scratch folder", candidate, ec);
    }
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(mPath, ec);
}

void MakeOwnerOnlySubfolder(const fs::path& path) {
    std::error_code ec;
    if (!MakeOwnerOnlyFolder(path, ec)) {
        if (!ec) ec = std::make_error_code(std::errc::file_exists);
        throw fs::filesystem_error("cannot make a scratch folder", path, ec);
    }
}

NativeFile CreateOwnerOnlyFile(const fs::path& path) {
    NativeFile file = NativeFile::CreateNew(path);
    // Before a byte is written; the folder keeps others out in any case.
    RestrictToOwner(path);
    return file;
}

void RestrictToOwner(const fs::path& path) {
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
}

void CopyToOwnerOnlyFile(const fs::path& from, const fs::path& to) {
    NativeFile source = NativeFile::OpenForReading(from);
    NativeFile target = CreateOwnerOnlyFile(to);
    const uint64_t length = source.Length();
    static const uint64_t kChunk = 1 << 20, kBlock = 4096;
    std::string buffer(kChunk, '\0');
    // Holes are skipped on both sides, so a sparse file costs its data.
    for (uint64_t at = source.DataFrom(0); at < length; at = source.DataFrom(at)) {
        source.Seek(at);
        const uint64_t n = source.Read(&buffer[0], std::min(kChunk, length - at));
        if (n == 0) break;
        // Blocks of zeros stay holes in the copy.
        for (uint64_t block = 0; block < n; block += kBlock) {
            const uint64_t bytes = std::min(kBlock, n - block);
            if (AllZero(buffer.data() + block, bytes)) continue;
            target.Seek(at + block);
            target.Write(buffer.data() + block, bytes);
        }
        at += n;
    }
    target.Truncate(length);
    target.Close();
}

void CopyFolderToOwnerOnly(const fs::path& from, const fs::path& to) {
    MakeOwnerOnlySubfolder(to);
    for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
        const fs::path target = to / entry.path().filename();
        switch (KindOfEntry(entry.path())) {
            case EntryKind::kFolder: CopyFolderToOwnerOnly(entry.path(), target); break;
            case EntryKind::kRegular: CopyToOwnerOnlyFile(entry.path(), target); break;
            case EntryKind::kLink: fs::copy_symlink(entry.path(), target); break;
            default: break;
        }
    }
}

}  // namespace filesupport
}  // namespace krocore
