// What libgit2 and SQLite would open in a repository folder, looked at before
// either may: both open a file before they look at what it is, so a FIFO
// there blocks the open for good (a signal only makes them open it again), a
// device is read without end, and a sparse reference file of gigabytes is
// read whole into memory.
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "krostorage/Git.h"
#include "RepositoryOpen.h"

namespace fs = std::filesystem;

namespace krostorage {
namespace git {

namespace {

std::string KindText(fs::file_type type) {
    switch (type) {
        case fs::file_type::fifo: return "a FIFO";
        case fs::file_type::character: return "a character device";
        case fs::file_type::block: return "a block device";
        case fs::file_type::socket: return "a socket";
        case fs::file_type::directory: return "a folder";
        default: return "not a regular file";
    }
}

// Why `name` in `folder` is not a regular file (what a link leads to counts)
// of at most `limit` bytes; nullopt when it is one, or is absent.
std::optional<std::string> Refused(const fs::path& folder, const fs::path& name, uint64_t limit) {
    std::error_code ec;
    const fs::path path = folder / name;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) return std::nullopt;
    if (ec) return name.generic_u8string() + " cannot be examined: " + ec.message();
    if (status.type() != fs::file_type::regular)
        return name.generic_u8string() + " is " + KindText(status.type()) + ", not a regular file";
    const uintmax_t size = fs::file_size(path, ec);
    if (ec) return name.generic_u8string() + " cannot be examined: " + ec.message();
    if (size > limit)
        return name.generic_u8string() + " is damaged: " + std::to_string(size) +
               " bytes, far more than a reference file holds (at most " + std::to_string(limit) + ")";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> UnsafeReferenceEntry(const fs::path& folder) {
    for (const char* name : {"HEAD", "packed-refs", "shallow", "commondir"})
        if (auto why = Refused(folder, name, kReferenceFileLimit)) return why;
    // Every loose reference may be read: a listing of the references reads
    // them all. A lock is never read by libgit2 (nor made over an entry).
    std::error_code ec;
    const fs::path refs = folder / "refs";
    // libgit2 follows a link there, so this looks where it would.
    if (fs::status(refs, ec).type() != fs::file_type::directory) return std::nullopt;
    for (fs::recursive_directory_iterator it(refs, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (it->is_directory(kind) && !it->is_symlink(kind)) continue;
        if (it->path().extension() == ".lock") continue;
        if (auto why = Refused(folder, it->path().lexically_relative(folder), kReferenceFileLimit)) return why;
    }
    if (ec) return "refs cannot be listed: " + ec.message();
    return std::nullopt;
}

std::optional<std::string> UnsafeStoreEntry(const fs::path& folder) {
    const std::string store = kObjectDatabaseName;
    for (const std::string& name : {store, store + "-journal", store + "-wal", store + "-shm"})
        if (auto why = Refused(folder, name, UINT64_MAX)) return why;
    return std::nullopt;
}

}  // namespace git
}  // namespace krostorage
