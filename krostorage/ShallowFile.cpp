/*
 * Reads and writes the list of commit ids in the repository folder's "shallow" file, one 40-digit
 * hex id to a line. A missing file and an empty list mean the same: reading no file gives no ids,
 * and writing no ids removes the file. The reader refuses the whole file at the first bad line,
 * and the writer puts out sorted ids without duplicates.
 */
#include "krostorage/ShallowFile.h"

#include <algorithm>
#include <cstring>

#include "krocore/config/Config.h"
#include "krocore/filesupport/AtomicFile.h"
#include "krocore/filesupport/NativeEntry.h"
#include "krocore/filesupport/NativeFile.h"
#include "krostorage/Git.h"

namespace fs = std::filesystem;

namespace krostorage {
namespace git {

const char* const kShallowFileName = "shallow";

bool ReadShallowFile(const fs::path& gitFolder, std::vector<git_oid>& ids, std::string& error) {
    const fs::path path = gitFolder / kShallowFileName;
    if (krocore::filesupport::KindOfEntry(path) == krocore::filesupport::EntryKind::kNone) {
        ids.clear();
        return true;
    }
    std::string text;
    try {
        krocore::filesupport::NativeFile file = krocore::filesupport::NativeFile::OpenForReading(path);
        // A few ids a salvage left; a larger one (a sparse file, say) is
        // damage, and reading it whole would cost what it claims.
        if (file.Length() > kReferenceFileLimit) {
            error = path.u8string() + " is damaged: " + std::to_string(file.Length()) +
                    " bytes, far more than a list of commit ids holds";
            return false;
        }
        char buffer[4096];
        for (uint64_t n; (n = file.Read(buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    } catch (const krocore::config::kro_exception& e) {
        error = e.what();
        return false;
    }
    std::vector<git_oid> found;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line end still counts; start then lands one past the size, which
        // ends the loop.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        git_oid id;
        // The length is tested first because git_oid_fromstrn also takes shortened ids. A line
        // ending in CR LF has 41 characters here and is refused.
        if (line.size() != GIT_OID_HEXSZ || git_oid_fromstrn(&id, line.data(), line.size()) != 0) {
            error = path.u8string() + ": \"" + line + "\" is not a commit id";
            return false;
        }
        found.push_back(id);
    }
    // The caller's list is replaced only now, so a failed read leaves it as it was.
    ids = std::move(found);
    return true;
}

void WriteShallowFile(const fs::path& gitFolder, std::vector<git_oid> ids) {
    const fs::path path = gitFolder / kShallowFileName;
    if (ids.empty()) {
        if (krocore::filesupport::KindOfEntry(path) != krocore::filesupport::EntryKind::kNone)
            krocore::filesupport::RemoveEntry(path);
        return;
    }
    std::sort(ids.begin(), ids.end(), [](const git_oid& a, const git_oid& b) { return git_oid_cmp(&a, &b) < 0; });
    // std::unique drops only neighbours that are equal, so it relies on the sort above: A, B, A
    // becomes A, A, B and then A, B.
    ids.erase(std::unique(ids.begin(), ids.end(), [](const git_oid& a, const git_oid& b) { return git_oid_equal(&a, &b); }),
              ids.end());
    std::string text;
    for (const git_oid& id : ids) {
        char hex[GIT_OID_HEXSZ + 1];
        git_oid_tostr(hex, sizeof hex, &id);
        text += hex;
        text += '\n';
    }
    krocore::filesupport::AtomicFile file(path);
    file.Write(text.data(), text.size());
    file.Commit();
}

}  // namespace git
}  // namespace krostorage
