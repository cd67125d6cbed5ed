/*
 * Reads the traces a salvage leaves in a git folder, the shallow list and the files kept aside,
 * and words them as report lines. ReadSalvageMarks notes an unreadable shallow file in `problem`
 * and goes on, while ExportShallowFile throws for it. SalvageInformation takes the marks already
 * read and looks the shallow commits up in the open repository.
 */
#include "SalvageMarks.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "common/HubGit.h"
#include "krostorage/ShallowFile.h"
#include "projectfolder/StoreSwap.h"

namespace fs = std::filesystem;

namespace hub {

SalvageMarks ReadSalvageMarks(const fs::path& gitFolder) {
    SalvageMarks marks;
    std::vector<git_oid> ids;
    std::string error;
    if (krostorage::git::ReadShallowFile(gitFolder, ids, error)) {
        for (const git_oid& id : ids) marks.shallow.insert(HexId(id));
    } else {
        marks.problem = "git/shallow cannot be read: " + error;
    }
    std::error_code ec;
    // `ec` takes the errors of both opening and stepping, so a folder that cannot be listed ends
    // the loop without an exception and keeps the names found so far.
    for (fs::directory_iterator it(gitFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().u8string();
        if (projectfolder::IsKeptAsideName(name))
            marks.keptAside.push_back(name);
    }
    // The database before its journals.
    std::sort(marks.keptAside.begin(), marks.keptAside.end(), [](const std::string& a, const std::string& b) {
        // Store names sort before all others, then by name; SalvageInformation relies on this when
        // it calls the front entry the damaged store.
        const bool aStore = projectfolder::IsKeptAsideStoreName(a), bStore = projectfolder::IsKeptAsideStoreName(b);
        return aStore != bStore ? aStore : a < b;
    });
    return marks;
}

std::vector<std::string> SalvageInformation(const SalvageMarks& marks, const krostorage::git::RepoPtr& repo) {
    std::vector<std::string> lines;
    if (!marks.keptAside.empty()) {
        std::string line = "salvaged: the damaged store is kept as git/" + marks.keptAside.front();
        for (size_t i = 1; i < marks.keptAside.size(); ++i) line += ", with git/" + marks.keptAside[i];
        lines.push_back(line);
    }
    // `repo` is used only past this point, when there are shallow commits to look up.
    if (marks.shallow.empty()) return lines;
    // Their parents were lost, whole or in part: salvage cut the history there.
    std::set<std::string> gone;
    for (const std::string& hex : marks.shallow) {
        git_oid id;
        krostorage::git::Wrap<git_commit> commit;
        // A commit that cannot be looked up adds no parents, but still counts in the number of
        // shallow commits below.
        if (git_oid_fromstr(&id, hex.c_str()) != 0 || git_commit_lookup(&commit.ptr, repo->ptr, &id) != 0) continue;
        // Parents are taken by id and not loaded, as they may be gone from the store. The set
        // counts a shared one once: two shallow commits with the same single parent give 2 and 1.
        for (unsigned i = 0; i < git_commit_parentcount(commit.ptr); ++i)
            gone.insert(HexId(*git_commit_parent_id(commit.ptr, i)));
    }
    lines.push_back("history ends at " + std::to_string(marks.shallow.size()) +
                    " commit(s) listed in git/shallow: " + std::to_string(gone.size()) +
                    " older commit(s) they name as parents are gone or lost part of their tree");
    return lines;
}

void ExportShallowFile(const fs::path& gitFolder, const fs::path& outDir) {
    std::vector<git_oid> ids;
    std::string error;
    if (!krostorage::git::ReadShallowFile(gitFolder, ids, error)) throw std::runtime_error(error);
    krostorage::git::WriteShallowFile(outDir, ids);
}

std::string WithSalvageAdvice(const std::string& problem) {
    // Parts of SQLite's messages "database disk image is malformed" and "file is not a database";
    // a problem with neither comes back unchanged.
    for (const char* sign : {"malformed", "not a database"})
        if (problem.find(sign) != std::string::npos)
            return problem + "; tandrels-hub salvage rescues what survives";
    return problem;
}

}  // namespace hub
