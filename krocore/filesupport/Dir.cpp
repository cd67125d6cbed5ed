#include "krocore/filesupport/Dir.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

#include <boost/make_shared.hpp>

#include "filesupport/PathText.h"
#include "krocore/filesupport/NativeEntry.h"

namespace fs = std::filesystem;

namespace krocore {
namespace filesupport {

namespace {

bool IsDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);  // follows links, so a link to a folder counts
}

}  // namespace

// --- the walk ---

struct SubdirIterator::Walk {
    fs::path parent;
    std::vector<fs::path> names;  // ascending byte order
    CancelCallback cancel;        // empty when not given
    bool cancelled = false;
};

SubdirIterator::SubdirIterator(boost::shared_ptr<Walk> walk) : mWalk(std::move(walk)) { SkipToVisible(); }

bool SubdirIterator::AtEnd() const { return !mWalk || mWalk->cancelled || mIndex >= mWalk->names.size(); }

void SubdirIterator::SkipToVisible() {
    while (!AtEnd()) {
        if (mWalk->cancel && mWalk->cancel()) {
            mWalk->cancelled = true;
            return;
        }
        // A folder removed or renamed since the list was taken is passed over.
        if (IsDirectory(mWalk->parent / mWalk->names[mIndex])) return;
        ++mIndex;
    }
}

Dir SubdirIterator::operator*() const { return AtEnd() ? Dir() : Dir(mWalk->parent / mWalk->names[mIndex]); }

SubdirIterator& SubdirIterator::operator++() {
    if (!AtEnd()) {
        ++mIndex;
        SkipToVisible();
    }
    return *this;
}

bool SubdirIterator::operator==(const SubdirIterator& other) const {
    if (AtEnd() || other.AtEnd()) return AtEnd() && other.AtEnd();
    return mWalk == other.mWalk && mIndex == other.mIndex;
}

// --- Dir ---

Dir::Dir(const UTF16String& fullPath) : mPath(WithoutTrailingSeparator(UTF16ToNative(fullPath))) {}

Dir::Dir(const Dir& parent, const UTF16String& name)
    : mPath(parent.Empty() ? UTF16ToNative(name) : parent.mPath / UTF16ToNative(name)) {}

bool Dir::Exists() const { return !Empty() && IsDirectory(mPath); }

Dir Dir::Parent() const { return Dir(WithoutTrailingSeparator(mPath).parent_path()); }

UTF16String Dir::GetName() const { return NativeToUTF16(WithoutTrailingSeparator(mPath).filename()); }

UTF16String Dir::FullPath() const { return NativeToUTF16(WithoutTrailingSeparator(mPath)); }

std::string Dir::FullPathMultiByte() const { return NativeToBytes(WithoutTrailingSeparator(mPath)); }

bool Dir::Rename(const UTF16String& newName) { return RenameWithinFolder(mPath, UTF16ToNative(newName)); }

SubdirIterator Dir::BeginSubdirs(bool includeHidden, const CancelCallback* cancel,
                                 const boost::shared_ptr<NameFilter>& filter) const {
    auto walk = boost::make_shared<SubdirIterator::Walk>();
    walk->parent = mPath;
    if (cancel) walk->cancel = *cancel;

    std::error_code ec;
    fs::directory_iterator it(Empty() ? fs::path() : mPath, ec), end;
    // A folder that cannot be listed (missing, not a folder, no access) has no sub-folders.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_directory(typeError)) continue;
        fs::path name = it->path().filename();
        if (!includeHidden && name.native().front() == '.') continue;
        if (filter && *filter && !(*filter)(NativeToUTF16(name))) continue;
        walk->names.push_back(std::move(name));
    }
    // The bytes of the names (their UTF-8 form on Windows) in ascending order,
    // so that both platforms walk a hub in the same order. std::string
    // compares as unsigned bytes, not by the locale.
    std::vector<std::pair<std::string, fs::path>> keyed;
    keyed.reserve(walk->names.size());
    for (fs::path& name : walk->names) keyed.emplace_back(NativeToBytes(name), std::move(name));
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) walk->names[i] = std::move(keyed[i].second);
    return SubdirIterator(walk);
}

}  // namespace filesupport
}  // namespace krocore
