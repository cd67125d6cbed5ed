// Whole-file writes that never leave a partial file under the target's name.
// The bytes go to a scratch entry "<name>.partial-<pid>" beside the target,
// made new (no link followed, no existing entry opened), then synced and
// renamed onto the target. A link, FIFO or file in the target's place is
// replaced as an entry; what a link points to is never touched; a folder there
// is a failure. The new file takes the permission bits of the regular file it
// replaces, or of the one it copies (CopyFrom), so that it is never more
// readable than what it came from. Until the rename the target is as it was, and the scratch is
// removed on every way out that does not commit. Failures throw
// config::kro_exception.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "krocore/filesupport/NativeFile.h"

namespace krocore {
namespace filesupport {

class AtomicFile {
public:
    // Makes the scratch entry (a stale one of this process's name is removed first).
    explicit AtomicFile(const std::filesystem::path& target);
    ~AtomicFile();  // removes the scratch unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void Write(const void* bytes, uint64_t count);
    // Appends the whole rest of `source`, in pieces, so that a file of any size
    // is copied without holding it in memory; the new file takes its permissions.
    void CopyFrom(NativeFile& source);

    // Syncs the scratch and renames it onto the target, replacing what is
    // there, then syncs the folder, unless the caller syncs it later itself
    // (`syncFolder` false: until then a power cut may take the rename back).
    void Commit(bool syncFolder = true);
    // The same, but never replacing: false when an entry already has the
    // target's name (the scratch is removed, the entry left as it is).
    bool CommitNoReplace();

    const std::filesystem::path& ScratchPath() const { return mScratch; }

private:
    void Finish();  // sync and close before the rename
    void Discard() noexcept;

    std::filesystem::path mTarget;
    std::filesystem::path mScratch;
    NativeFile mFile;
    bool mCommitted = false;
};

// The scratch name used for `target`: "<name>.partial-<pid>" in its folder.
std::filesystem::path ScratchPathFor(const std::filesystem::path& target);
// True for a name such a scratch entry has, "<name>.partial-<pid>", or
// "<name>.partial" as earlier writers made it.
bool IsScratchName(const std::string& name);
// True for the scratch name that a writer of this kind gives `target` in any
// process: "<target>.partial-<pid>".
bool IsScratchNameOf(const std::string& name, const std::string& target);

}  // namespace filesupport
}  // namespace krocore
