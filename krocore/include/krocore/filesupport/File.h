// A file, held by the platform's own path (see Dir).
#pragma once

#include <filesystem>
#include <string>

#include "krocore/filesupport/Dir.h"
#include "krocore/utility/UTFString.h"

namespace krocore {
namespace filesupport {

class File {
public:
    File() = default;
    File(const Dir& folder, const UTF16String& name);
    explicit File(const UTF16String& path);  // a full path, or a bare name
    explicit File(const std::filesystem::path& nativePath) : mPath(nativePath) {}

    bool Exists() const;  // true when the path names a regular file (or a link to one)
    bool EntryExists() const;     // true when any entry has the name, a dangling link included
    bool IsRegularEntry() const;  // true for a regular file itself, not a link to one
    // Makes the file when it does not exist. `truncate` true empties an existing
    // file; false keeps its content. A link or other non-regular entry in its
    // place is refused. Throws config::kro_exception on failure.
    void Create(bool truncate);
    // Renames the file within its folder. Never replaces an existing entry;
    // returns false (and keeps its old path) when the rename cannot be made.
    bool Rename(const UTF16String& newName);

    Dir GetDir() const;
    UTF16String GetName() const;
    // The extension of the name: ".kv" for "A.kv" with `withDot`, "kv" without;
    // empty for "A" and for names like ".profile".
    UTF16String GetExtension(bool withDot) const;
    UTF16String GetTitle() const;  // the name without its extension
    UTF16String FullPath() const;
    std::string FullPathMultiByte() const;
    const std::filesystem::path& NativePath() const { return mPath; }

private:
    std::filesystem::path mPath;
};

}  // namespace filesupport
}  // namespace krocore
