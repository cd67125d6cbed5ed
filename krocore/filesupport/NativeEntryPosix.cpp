// The POSIX half of the entry operations: lstat, renameat2 with
// RENAME_NOREPLACE (with a fallback for file systems that refuse it), rename,
// unlink and fsync of a folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <limits>
#include <cstring>
#include <string>

#include "krocore/filesupport/NativeEntry.h"
#include "filesupport/PosixFile.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace krocore {
namespace filesupport {

namespace {

int RenameAt2NoReplace(const char* from, const char* to) {
#if defined(SYS_renameat2)
    // Called directly: older C libraries have no renameat2 wrapper.
    if (::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    return errno;
#else
    (void)from;
    (void)to;
    // Reads to RenameNoReplace as a refused flag, which leads it to the fallback.
    return EINVAL;
#endif
}

}  // namespace

EntryKind KindOfEntry(const std::filesystem::path& path) {
    struct stat st;
    // ENOTDIR means that a parent in the path is not a folder, so nothing can be there. Other
    // failures, such as EACCES, give kOther, so that an entry that cannot be examined is not taken
    // for a free name.
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? EntryKind::kNone : EntryKind::kOther;
    if (S_ISREG(st.st_mode)) return EntryKind::kRegular;
    if (S_ISDIR(st.st_mode)) return EntryKind::kFolder;
    if (S_ISLNK(st.st_mode)) return EntryKind::kLink;
    return EntryKind::kOther;
}

int PermissionBitsOf(const std::filesystem::path& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    // Drops the file type and the set-uid, set-gid and sticky bits: 0100644 becomes 0644.
    return static_cast<int>(st.st_mode & 0777);
}

int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    int error = RenameAt2NoReplace(from.c_str(), to.c_str());
    // The file system does not support the flag (EINVAL) or the kernel lacks the call (ENOSYS).
    // Other errors, EEXIST among them, are final.
    if (error == EINVAL || error == ENOSYS) error = RenameNoReplaceByLinkOrCheck(from, to);
    return error;
}

int RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    // rename() replaces a folder only with a folder, and only an empty one;
    // refuse that case outright so that no folder is ever replaced.
    if (KindOfEntry(to) == EntryKind::kFolder) return EISDIR;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RemoveEntry(const std::filesystem::path& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

bool IsSameEntry(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat first, second;
    if (::lstat(a.c_str(), &first) != 0 || ::lstat(b.c_str(), &second) != 0) return false;
    // An inode number is unique only within its device, so both must match. Two hard links to one
    // file count as the same entry.
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

EntryIdentity IdentityOf(const std::filesystem::path& path) {
    struct stat status;
    EntryIdentity identity;
    if (::lstat(path.c_str(), &status) != 0) return identity;
    identity.known = true;
    identity.device = static_cast<uint64_t>(status.st_dev);
    identity.index = static_cast<uint64_t>(status.st_ino);
    return identity;
}

void SyncFolder(const std::filesystem::path& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Makes renames and removals in the folder last through a crash. Failures are not reported.
    if (fd.Valid()) ::fsync(fd.Get());
}

std::string ErrorText(int error) { return std::strerror(error); }

unsigned long CurrentProcessId() { return static_cast<unsigned long>(::getpid()); }

bool ProcessMayBeRunning(unsigned long pid) {
    // kill() takes 0 and negative numbers as process groups, so a pid that would not fit pid_t is
    // refused before the cast.
    if (pid == 0 || pid > static_cast<unsigned long>(std::numeric_limits<pid_t>::max())) return false;
    // Signal 0 is only a check. EPERM means that the process exists but may not be signalled, so
    // any error but ESRCH counts as running.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

std::filesystem::path WithoutTrailingSeparator(const std::filesystem::path& path) {
    // "/hub//" becomes "/hub", while "/" stays as it is.
    std::string text = path.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return std::filesystem::path(std::move(text));
}

bool IsPlainName(const std::filesystem::path& name) {
    const std::string& text = name.native();
    return !text.empty() && text != "." && text != ".." && text.find('/') == std::string::npos;
}

}  // namespace filesupport
}  // namespace krocore
