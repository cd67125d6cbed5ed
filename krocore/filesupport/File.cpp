/*
 * A file named by its path, which need not exist: the constructors just build the path, and the
 * queries about the entry look at the disk afresh on each call. Name, title and extension come
 * from the path alone. A successful Rename also updates the path held here, so the object follows
 * its entry.
 */
#include "krocore/filesupport/File.h"

#include <system_error>

#include "krocore/filesupport/NativeEntry.h"
#include "krocore/filesupport/NativeFile.h"
#include "filesupport/PathText.h"

namespace fs = std::filesystem;

namespace krocore {
namespace filesupport {

namespace {

// Where the extension's dot is in `name`; npos when it has none. A leading dot
// (".profile") and the names "." and ".." start no extension.
size_t ExtensionDot(const UTF16String& name) {
    if (name == u"." || name == u"..") return UTF16String::npos;
    size_t dot = name.rfind(u'.');
    // The last dot counts: "archive.tar.gz" gives 11. A name without a dot passes on the npos from
    // rfind.
    return dot == 0 ? UTF16String::npos : dot;
}

}  // namespace

File::File(const Dir& folder, const UTF16String& name)
    : mPath(folder.Empty() ? UTF16ToNative(name) : folder.NativePath() / UTF16ToNative(name)) {}

File::File(const UTF16String& path) : mPath(UTF16ToNative(path)) {}

bool File::Exists() const {
    std::error_code ec;
    return !mPath.empty() && fs::is_regular_file(mPath, ec);
}

// A link is not followed, so a dangling one counts here though Exists() says false; so does an
// entry that cannot be examined.
bool File::EntryExists() const { return !mPath.empty() && KindOfEntry(mPath) != EntryKind::kNone; }

bool File::IsRegularEntry() const { return !mPath.empty() && KindOfEntry(mPath) == EntryKind::kRegular; }

void File::Create(bool truncate) {
    if (KindOfEntry(mPath) == EntryKind::kNone) {
        NativeFile::CreateNew(mPath);
        return;
    }
    // Refuses a link or anything else that is not a regular file.
    NativeFile existing = NativeFile::OpenForWriting(mPath);
    if (truncate) existing.Truncate(0);
}

bool File::Rename(const UTF16String& newName) { return RenameWithinFolder(mPath, UTF16ToNative(newName)); }

Dir File::GetDir() const { return Dir(mPath.parent_path()); }

UTF16String File::GetName() const { return NativeToUTF16(mPath.filename()); }

UTF16String File::GetExtension(bool withDot) const {
    const UTF16String name = GetName();
    const size_t dot = ExtensionDot(name);
    if (dot == UTF16String::npos) return UTF16String();
    // For "a." without the dot this starts at the end of the name and gives an empty text.
    return name.substr(withDot ? dot : dot + 1);
}

UTF16String File::GetTitle() const {
    const UTF16String name = GetName();
    // With npos, substr takes the whole name, so ".profile" is its own title.
    return name.substr(0, ExtensionDot(name));
}

UTF16String File::FullPath() const { return NativeToUTF16(mPath); }

std::string File::FullPathMultiByte() const { return NativeToBytes(mPath); }

}  // namespace filesupport
}  // namespace krocore
