// A folder, held by the platform's own path so that a name which is not valid
// UTF-8 is still opened, renamed and reported. Its UTF-16 forms may be lossy
// for such names; its operations are not.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "krocore/utility/UTFString.h"

namespace krocore {
namespace filesupport {

class Dir;

// Asked before each step of a sub-folder walk; true ends the walk.
using CancelCallback = boost::function<bool()>;
// Asked for each sub-folder's name; false leaves the folder out.
using NameFilter = boost::function<bool(const UTF16String& name)>;

// Walks a list of sub-folders taken when the walk began.
class SubdirIterator {
public:
    SubdirIterator() = default;  // the end
    Dir operator*() const;
    SubdirIterator& operator++();
    bool operator==(const SubdirIterator& other) const;
    bool operator!=(const SubdirIterator& other) const { return !(*this == other); }

private:
    friend class Dir;
    struct Walk;
    SubdirIterator(boost::shared_ptr<Walk> walk);
    bool AtEnd() const;
    void SkipToVisible();
    boost::shared_ptr<Walk> mWalk;
    size_t mIndex = 0;
};

class Dir {
public:
    Dir() = default;  // no folder; Empty() is true
    explicit Dir(const UTF16String& fullPath);
    explicit Dir(const std::filesystem::path& nativePath) : mPath(nativePath) {}
    Dir(const Dir& parent, const UTF16String& name);

    bool Empty() const { return mPath.empty(); }
    bool Exists() const;  // true when the path names a folder
    Dir Parent() const;
    UTF16String GetName() const;
    UTF16String FullPath() const;
    // The path as bytes (PathText.h: native bytes on POSIX, UTF-8 on Windows),
    // for the console and for C interfaces.
    std::string FullPathMultiByte() const;
    const std::filesystem::path& NativePath() const { return mPath; }

    // Renames the folder within its parent. Never replaces an existing entry;
    // returns false (and keeps its old path) when the rename cannot be made.
    bool Rename(const UTF16String& newName);

    // Immediate sub-folders, each once, in ascending byte order of their names
    // (of their UTF-8 form on Windows, so the order is the same everywhere),
    // from a list taken now. `includeHidden` false leaves out names starting
    // with "."; `cancel`, when given, is asked before each step; `filter`, when
    // given, chooses by name. A folder that does not exist has no sub-folders.
    SubdirIterator BeginSubdirs(bool includeHidden, const CancelCallback* cancel,
                                const boost::shared_ptr<NameFilter>& filter) const;
    SubdirIterator EndSubdirs() const { return SubdirIterator(); }

private:
    std::filesystem::path mPath;
};

}  // namespace filesupport
}  // namespace krocore
