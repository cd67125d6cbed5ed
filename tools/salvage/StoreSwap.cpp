/*
 * Swaps the store by renames alone, so no database bytes are copied or rewritten here.
 * SwapInNewStore moves the database and the companions found beside it aside one by one, records
 * each move in the result, then renames the replacement into the freed name. The first failure
 * ends the swap and nothing is rolled back, so the caller needs the result to know what has moved.
 * The name tests at the end recognise the names MoveAside builds and share its mark.
 */
#include "StoreSwap.h"

#include <cerrno>
#include <initializer_list>

#include "krocore/filesupport/NativeEntry.h"
#include "krostorage/Git.h"
#include "salvage/Salvage.h"

namespace fs = std::filesystem;
using krocore::filesupport::EntryKind;
using krocore::filesupport::KindOfEntry;

namespace salvage {

namespace {

const char kKeptAsideMark[] = ".damaged-";

bool MoveAside(const fs::path& entry, const std::string& stamp, fs::path& movedTo, std::string& error) {
    const std::string base = entry.filename().u8string() + kKeptAsideMark + stamp;
    // The first try has no number, later ones run from "-2" to "-999": "x.damaged-S", then
    // "x.damaged-S-2". Only EEXIST leads to the next name; another error would most likely recur,
    // so it is reported at once.
    for (unsigned n = 1; n < 1000; ++n) {
        const fs::path target = entry.parent_path() / fs::u8path(n == 1 ? base : base + "-" + std::to_string(n));
        const int rc = krocore::filesupport::RenameNoReplace(entry, target);
        if (rc == 0) {
            movedTo = target;
            return true;
        }
        if (rc != EEXIST) {
            error = "cannot rename " + entry.u8string() + " to " + target.u8string() + ": " +
                    krocore::filesupport::ErrorText(rc);
            return false;
        }
    }
    error = "no free name to keep " + entry.u8string() + " aside";
    return false;
}

}  // namespace

namespace {

std::vector<fs::path> Present(const fs::path& database, std::initializer_list<const char*> suffixes) {
    std::vector<fs::path> found;
    for (const char* suffix : suffixes) {
        fs::path entry = database;
        // += appends to the file name without a separator, where / would look inside a folder:
        // "x.db" becomes "x.db-wal".
        entry += suffix;
        if (KindOfEntry(entry) != EntryKind::kNone) found.push_back(entry);
    }
    return found;
}

}  // namespace

std::vector<fs::path> JournalsOf(const fs::path& database) { return Present(database, {"-journal", "-wal"}); }

std::vector<fs::path> CompanionsOf(const fs::path& database) {
    return Present(database, {"-journal", "-wal", "-shm"});
}

bool SwapInNewStore(const fs::path& database, const fs::path& replacement, const std::string& stamp,
                    SwapResult& result, std::string& error) {
    // The database first: once it is gone, a journal beside nothing is never
    // played back onto anything.
    std::vector<fs::path> entries{database};
    // Listed before the first rename, while the companions still stand beside the database under
    // its name.
    for (const fs::path& companion : CompanionsOf(database)) entries.push_back(companion);
    for (const fs::path& entry : entries) {
        fs::path movedTo;
        if (!MoveAside(entry, stamp, movedTo, error)) return false;
        result.keptAside.push_back(movedTo);
    }
    // Fails rather than overwrite if something has created a file under the store's name since the
    // move.
    const int rc = krocore::filesupport::RenameNoReplace(replacement, database);
    if (rc != 0) {
        error = "cannot rename " + replacement.u8string() + " to " + database.u8string() + ": " +
                krocore::filesupport::ErrorText(rc);
        return false;
    }
    // Only after both steps, so that one sync covers the renames aside and the new name.
    krocore::filesupport::SyncFolder(database.parent_path());
    return true;
}

}  // namespace salvage

namespace hub {

// The mark may stand anywhere after the store's name, so journals kept aside match too: with N for
// that name, "N-wal.damaged-S" as well as "N.damaged-S".
bool IsKeptAsideName(const std::string& name) {
    return name.rfind(krostorage::git::kObjectDatabaseName, 0) == 0 &&
           name.find(salvage::kKeptAsideMark) != std::string::npos;
}

// Narrower: the mark must follow the name directly, so "N.damaged-S" matches but "N-wal.damaged-S"
// does not.
bool IsKeptAsideStoreName(const std::string& name) {
    return name.rfind(std::string(krostorage::git::kObjectDatabaseName) + salvage::kKeptAsideMark, 0) == 0;
}

}  // namespace hub
