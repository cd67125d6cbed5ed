/*
 * Writes a target's new content to a scratch file and gives it the target's name only once the
 * data is synced and closed. The constructor creates the scratch file, Write and CopyFrom fill it,
 * and Commit or CommitNoReplace ends the work by renaming. mCommitted tells the destructor whether
 * a scratch file may still need removing.
 */
#include "krocore/filesupport/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "krocore/config/Config.h"
#include "krocore/filesupport/NativeEntry.h"
#include "krocore/filesupport/ScratchName.h"

namespace krocore {
namespace filesupport {

namespace {

const char* const kScratchMark = kPartialMark;

// The "<pid>" of a scratch name: one digit or more.
bool IsProcessId(const std::string& text) {
    // all_of holds for empty text, so emptiness is tested apart.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

[[noreturn]] void Throw(const char* action, const std::filesystem::path& path, int error) {
    throw config::kro_exception(action, path.string(), ErrorText(error));
}

}  // namespace

std::filesystem::path ScratchPathFor(const std::filesystem::path& target) {
    return ScratchPath(target, kPartialMark);
}

bool IsScratchName(const std::string& name) {
    // After the last mark, nothing or "-42" passes; "-" and "-4x" fail, as does a name with
    // nothing before the mark.
    const size_t mark = name.rfind(kScratchMark);
    if (mark == std::string::npos || mark == 0) return false;
    const std::string rest = name.substr(mark + std::string(kScratchMark).size());
    if (rest.empty()) return true;
    return rest[0] == '-' && IsProcessId(rest.substr(1));
}

bool IsScratchNameOf(const std::string& name, const std::string& target) {
    return IsScratchOf(name, target, kPartialMark);
}

AtomicFile::AtomicFile(const std::filesystem::path& target) : mTarget(target), mScratch(ScratchPathFor(target)) {
    // Only a killed earlier process with this process's id can have left one.
    const EntryKind stale = KindOfEntry(mScratch);
    if (stale != EntryKind::kNone && stale != EntryKind::kFolder) RemoveEntry(mScratch);
    mFile = NativeFile::CreateNew(mScratch);
    try {
        mFile.SetPermissionBits(PermissionBitsOf(target));
    } catch (...) {
        // A constructor that throws gets no destructor call, so the scratch file is removed here.
        Discard();
        throw;
    }
}

AtomicFile::~AtomicFile() {
    if (!mCommitted) Discard();
}

void AtomicFile::Discard() noexcept {
    mFile = NativeFile();
    RemoveEntry(mScratch);
}

void AtomicFile::Write(const void* bytes, uint64_t count) { mFile.Write(bytes, count); }

void AtomicFile::CopyFrom(NativeFile& source) {
    // The source's permission bits replace those the constructor took from the target.
    mFile.SetPermissionBits(PermissionBitsOf(source.Path()));
    std::vector<unsigned char> buffer(1u << 20);
    for (;;) {
        const uint64_t got = source.Read(buffer.data(), buffer.size());
        if (got == 0) break;
        mFile.Write(buffer.data(), got);
    }
}

void AtomicFile::Finish() {
    // Runs before either rename, so the target's name is not given to data still unsynced.
    mFile.Sync();
    mFile.Close();
}

void AtomicFile::Commit(bool syncFolder) {
    Finish();
    const int error = RenameReplacing(mScratch, mTarget);
    if (error != 0) Throw("Unable to replace file", mTarget, error);
    // Set before the folder sync: if that throws, the scratch name is already gone and the
    // destructor has nothing to remove.
    mCommitted = true;
    if (syncFolder) SyncFolder(mTarget.parent_path());
}

bool AtomicFile::CommitNoReplace() {
    Finish();
    const int error = RenameNoReplace(mScratch, mTarget);
    // An existing target is an answer, not an error: it stays and the new content is dropped.
    if (error == EEXIST) {
        Discard();
        mCommitted = true;  // nothing left to remove
        return false;
    }
    if (error != 0) Throw("Unable to name file", mTarget, error);
    mCommitted = true;
    SyncFolder(mTarget.parent_path());
    return true;
}

}  // namespace filesupport
}  // namespace krocore
