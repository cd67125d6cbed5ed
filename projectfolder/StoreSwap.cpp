/*
 * Plans how a salvaged store takes the place of a damaged one in the git folder, and tells from
 * file names alone whether such a swap was cut short. AddStoreSwapSteps looks at the disk and adds
 * renames to a plan; nothing here moves a file itself. The stamp it puts into the kept names is
 * the only record of a running swap, and FindHalfDoneSwap reads it back from there.
 */
#include "projectfolder/StoreSwap.h"

#include <algorithm>
#include <initializer_list>

#include "krocore/filesupport/NativeEntry.h"
#include "krocore/filesupport/ScratchName.h"
#include "krostorage/Git.h"
#include "projectfolder/Layout.h"

namespace fs = std::filesystem;

namespace projectfolder {

namespace {

using krocore::filesupport::EntryKind;
using krocore::filesupport::KindOfEntry;

const char kKeptAsideMark[] = ".damaged-";

// The suffix is appended to the whole path, not joined as a child, so it names a sibling of the
// database. Results keep the order of `suffixes`.
std::vector<fs::path> Present(const fs::path& database, std::initializer_list<const char*> suffixes) {
    std::vector<fs::path> found;
    for (const char* suffix : suffixes) {
        fs::path entry = database;
        entry += suffix;
        if (KindOfEntry(entry) != EntryKind::kNone) found.push_back(entry);
    }
    return found;
}

// A folder that is missing or cannot be listed gives an empty result, not an exception. Directory
// order is unspecified, so the sort is what lets FindHalfDoneSwap take the last entry as the
// newest.
std::vector<fs::path> Entries(const fs::path& folder, bool (*matches)(const std::string&)) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (matches(it->path().filename().u8string())) found.push_back(it->path());
    std::sort(found.begin(), found.end());
    return found;
}

bool IsScratchStoreName(const std::string& name) {
    return krocore::filesupport::IsScratchOf(name, krostorage::git::kObjectDatabaseName,
                                             krocore::filesupport::kSalvageMark);
}

fs::path Database(const fs::path& gitFolder) { return gitFolder / krostorage::git::kObjectDatabaseName; }

}  // namespace

std::vector<fs::path> JournalsOf(const fs::path& database) { return Present(database, {"-journal", "-wal"}); }

// Unlike JournalsOf this includes "-shm", SQLite's index of the WAL: it holds no content of its
// own, but belongs to the old store and has to leave with it.
std::vector<fs::path> CompanionsOf(const fs::path& database) {
    return Present(database, {"-journal", "-wal", "-shm"});
}

fs::path SalvageScratchPath(const fs::path& gitFolder) {
    return krocore::filesupport::ScratchPath(Database(gitFolder), krocore::filesupport::kSalvageMark);
}

std::vector<fs::path> SalvageScratches(const fs::path& gitFolder) { return Entries(gitFolder, &IsScratchStoreName); }

// Wider than IsKeptAsideStoreName: the mark may stand anywhere after the store's name, so a kept
// "-wal" matches here and not there.
bool IsKeptAsideName(const std::string& name) {
    return name.rfind(krostorage::git::kObjectDatabaseName, 0) == 0 && name.find(kKeptAsideMark) != std::string::npos;
}

bool IsKeptAsideStoreName(const std::string& name) {
    return name.rfind(std::string(krostorage::git::kObjectDatabaseName) + kKeptAsideMark, 0) == 0;
}

std::vector<fs::path> KeptAsideLocks(const fs::path& gitFolder) {
    return Entries(gitFolder, [](const std::string& name) {
        const std::string lead = std::string(kProductionBranch) + ".lock" + kKeptAsideMark;
        return name.compare(0, lead.size(), lead) == 0;
    });
}

// Tries base, base-2, base-3 and so on up to base-999, which is returned even when taken; the
// rename step then fails, as it never replaces.
fs::path KeptAsidePath(const fs::path& entry, const std::string& stamp) {
    const std::string base = entry.filename().u8string() + kKeptAsideMark + stamp;
    fs::path target = entry.parent_path() / fs::u8path(base);
    for (unsigned n = 2; KindOfEntry(target) != EntryKind::kNone && n < 1000; ++n)
        target = entry.parent_path() / fs::u8path(base + "-" + std::to_string(n));
    return target;
}

// Run on a half-done swap it plans just the rest: a database or companion already moved is not
// found again and gets no step.
void AddStoreSwapSteps(Plan& plan, const fs::path& gitFolder, const fs::path& scratch, const std::string& stamp) {
    const fs::path database = Database(gitFolder);
    // The database first: once it is gone, a journal beside nothing is never
    // played back onto anything; the journals before the new store comes.
    if (KindOfEntry(database) != EntryKind::kNone) {
        const fs::path kept = KeptAsidePath(database, stamp);
        plan.Add(RenameStep("keep the damaged store as git/" + kept.filename().u8string(), database, kept));
    }
    for (const fs::path& companion : CompanionsOf(database)) {
        const fs::path kept = KeptAsidePath(companion, stamp);
        // The +1 also skips the dash, so "-wal" is worded as "wal".
        plan.Add(RenameStep("keep its " + companion.filename().u8string().substr(database.filename().u8string().size() + 1) +
                                " as git/" + kept.filename().u8string(),
                            companion, kept));
    }
    plan.Add(RenameStep("put the new store in place as git/" + database.filename().u8string(), scratch, database));
}

std::optional<HalfDoneSwap> FindHalfDoneSwap(const fs::path& gitFolder) {
    if (KindOfEntry(Database(gitFolder)) != EntryKind::kNone) return std::nullopt;
    const std::vector<fs::path> scratches = SalvageScratches(gitFolder);
    const std::vector<fs::path> kept = Entries(gitFolder, &IsKeptAsideStoreName);
    // Two scratches leave open which one is the new store, and without a kept store nothing shows
    // that a swap removed the database.
    if (scratches.size() != 1 || kept.empty()) return std::nullopt;
    // The newest kept store is the one this swap moved: stamps are UTC times
    // and sort as they run.
    const std::string name = kept.back().filename().u8string();
    const std::string lead = std::string(krostorage::git::kObjectDatabaseName) + kKeptAsideMark;
    // What follows the lead is the stamp: a name ending in ".damaged-S" gives "S", so the
    // remaining steps can keep using it.
    return HalfDoneSwap{scratches.front(), name.substr(lead.size())};
}

}  // namespace projectfolder
