// Folder entries as the operating system holds them. Nothing here follows a
// link in the last component of a path: a link is an entry of its own kind,
// renamed or removed as itself. Results are 0 or an errno value (the Windows
// half maps its errors onto the same values).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace krocore {
namespace filesupport {

enum class EntryKind {
    kNone,     // nothing has this name
    kRegular,  // a regular file
    kFolder,
    kLink,     // a symbolic link (or reparse point), dangling or not
    kOther,    // a FIFO, socket, device, or an entry that cannot be examined
};

EntryKind KindOfEntry(const std::filesystem::path& path);

// The permission bits (of 0777) of the regular file at `path` (a link is not
// followed): what a file made in its place or as its copy takes, so that it
// is never more readable than what it came from. -1 when it is no regular
// file, or where files have no such bits (Windows, whose files take their
// folder's access list).
int PermissionBitsOf(const std::filesystem::path& path);

// Moves the entry at `from` to `to` unless an entry (even a dangling link) is
// already at `to`. EEXIST when taken.
int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);
// Moves the entry at `from` to `to`, replacing a file, link or FIFO entry there
// (never what a link points to). A folder at `to` is not replaced (EISDIR).
int RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes the entry at `path` itself (a link, not its target); folders are refused.
int RemoveEntry(const std::filesystem::path& path);
// Both names are entries of one and the same file (hard links of it, say, as
// a rename by link and unlink leaves them when cut short between the two).
// False when either is missing or cannot be examined.
bool IsSameEntry(const std::filesystem::path& a, const std::filesystem::path& b);
// Makes the entries of `folder` durable (best effort: not every file system can).
void SyncFolder(const std::filesystem::path& folder);

// Which entry a path names now (not following a link): its device or volume
// and its index there. `known` false when it cannot be looked at.
struct EntryIdentity {
    bool known = false;
    uint64_t device = 0;
    uint64_t index = 0;
    bool operator==(const EntryIdentity& other) const {
        return known == other.known && device == other.device && index == other.index;
    }
    bool operator!=(const EntryIdentity& other) const { return !(*this == other); }
};
EntryIdentity IdentityOf(const std::filesystem::path& path);

// The text of an errno value, for messages.
std::string ErrorText(int error);
// This process's id, for scratch names that no other process uses.
unsigned long CurrentProcessId();
// False once no process of that id runs (its scratch entries are a dead
// run's); true when one may (a process of another user included).
bool ProcessMayBeRunning(unsigned long pid);

// The path without trailing separators (the root keeps its one).
std::filesystem::path WithoutTrailingSeparator(const std::filesystem::path& path);
// True for a name of one entry in a folder: not empty, "." or "..", and without
// a separator (on Windows also without ":", which names a stream of a file).
bool IsPlainName(const std::filesystem::path& name);
// Renames the entry at `path` to `newName` in the same folder without replacing
// anything; on success `path` becomes the new path. False for a name that is
// not plain (IsPlainName).
bool RenameWithinFolder(std::filesystem::path& path, const std::filesystem::path& newName);

}  // namespace filesupport
}  // namespace krocore
