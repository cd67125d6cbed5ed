/*
 * Judges what a run of the tool made of project folders by comparing them with a record taken
 * beforehand. SnapshotProject and SnapshotHub make that record, so they must be called before the
 * run. Afterwards CheckProject sorts a project into one Found state and gathers in words whatever
 * does not fit that state or the Expectation. HealProblems does this for a whole hub and also
 * looks for stray entries, while RecordProject and ExpectProject turn failures into gtest
 * failures.
 */
#include "support/Healed.h"

#include <algorithm>
#include <system_error>

#include <gtest/gtest.h>

#include "krocore/filesupport/HubLock.h"
#include "support/TestSupport.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// The bytes of a regular file; a link, FIFO or folder holds none of the
// project's own (and reading a FIFO would block).
std::optional<std::string> RegularFileBytes(const fs::path& p) {
    std::error_code ec;
    // symlink_status does not follow links, so a link to a regular file gives nullopt too, as does
    // a missing path.
    if (!fs::is_regular_file(fs::symlink_status(p, ec))) return std::nullopt;
    return ReadFileBytes(p);
}

std::string Describe(const std::optional<std::string>& bytes) {
    if (!bytes) return "absent";
    std::string text = std::to_string(bytes->size()) + " bytes";
    // Short contents are shown in full: 80 bytes are quoted, while 81 give only the size.
    if (bytes->size() <= 80) text += " \"" + *bytes + "\"";
    return text;
}

// With the start position 0, rfind tries only the beginning of the text.
bool StartsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

bool EndsWith(const std::string& text, const std::string& tail) {
    // The size is checked first, since the subtraction would wrap around for a text shorter than
    // `tail`.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Counts the marks in a name: "A (Recovered x) (Recovered y)" gives 2.
int RecoveryMarks(const std::string& name) {
    int marks = 0;
    for (size_t at = name.find("(Recovered "); at != std::string::npos; at = name.find("(Recovered ", at + 1)) ++marks;
    return marks;
}

// What no run of the tool leaves once it has ended: its scratch files and
// value files, git's and its own lock files, SQLite's journals, the scratch
// store of a salvage, and what an undo keeps.
bool LeftOver(const std::string& name) {
    return name.find(".partial") != std::string::npos || StartsWith(name, "production.move-") ||
           EndsWith(name, ".lock") || EndsWith(name, "-journal") || EndsWith(name, "-wal") || EndsWith(name, "-shm") ||
           name.find(".salvage-") != std::string::npos || StartsWith(name, "undone_");
}

// The entries are beginnings of names, not whole names; an empty one would permit everything.
bool MayLeave(const std::string& name, const std::vector<std::string>& mayLeave) {
    return std::any_of(mayLeave.begin(), mayLeave.end(), [&](const std::string& head) { return StartsWith(name, head); });
}

// A beta folder ends in ".kv", which SnapshotProject has checked, so three characters can be cut:
// "a.kv" becomes "a.kv2". Other folders keep their name.
std::string RecoveredFolder(const ProjectBefore& p) {
    return p.beta ? p.folder.substr(0, p.folder.size() - 3) + ".kv2" : p.folder;
}

// An untouched project also passes where ToBeRecovered is allowed, since it too is still to be
// recovered. The reverse does not hold: where only Untouched is allowed, a changed project fails.
bool Allowed(Found found, const std::vector<Found>& allowed) {
    for (Found a : allowed)
        if (a == found || (a == Found::ToBeRecovered && found == Found::Untouched)) return true;
    return false;
}

}  // namespace

const char* FoundName(Found found) {
    switch (found) {
        case Found::Missing: return "missing";
        case Found::Unreadable: return "unreadable";
        case Found::Untouched: return "untouched";
        case Found::ToBeRecovered: return "still to be recovered";
        case Found::SetAside: return "set aside";
        case Found::Recovered: return "recovered";
    }
    // Reached only by a value outside the enumeration. The switch has no default.
    return "?";
}

// Leaves `allowed` at its default and sets only whether an upgrade is expected.
Expectation Expectation::Recovered(bool upgrade) {
    Expectation expect;
    expect.upgrade = upgrade;
    return expect;
}

Expectation Expectation::UntouchedOrRecovered(bool upgrade) {
    Expectation expect;
    expect.allowed = {Found::Untouched, Found::Recovered};
    expect.upgrade = upgrade;
    return expect;
}

Expectation Expectation::Untouched() {
    Expectation expect;
    expect.allowed = {Found::Untouched};
    return expect;
}

Expectation Expectation::ToBeRecovered() {
    Expectation expect;
    expect.allowed = {Found::ToBeRecovered};
    return expect;
}

// Accepts the states between the start and the end of a recovery, and through ToBeRecovered an
// untouched project as well. A missing folder or an unreadable store is still a problem.
Expectation Expectation::Consistent(bool upgrade) {
    Expectation expect;
    expect.allowed = {Found::ToBeRecovered, Found::SetAside, Found::Recovered};
    expect.upgrade = upgrade;
    return expect;
}

// Fills a local record and hands it over at the end, so `before` keeps its old value on failure
// and `error` says why.
bool SnapshotProject(const fs::path& project, ProjectBefore& before, std::string& error) {
    ProjectBefore p;
    p.folder = project.filename().string();
    p.beta = project.extension() == ".kv";
    const auto sync = RegularFileBytes(project / "sync.sqlite3");
    // Without a sync database there is nothing to compare, so this fails. "deleted" and "version"
    // may be absent, and their absence is recorded as nullopt.
    if (!sync) {
        error = project.string() + " has no sync database";
        return false;
    }
    p.sync = *sync;
    p.deleted = RegularFileBytes(project / "deleted");
    p.version = RegularFileBytes(project / "version");
    if (!TryShowStore(project, p.store, error)) {
        error = project.string() + ": " + error;
        return false;
    }
    p.name = PropertyString(p.store.properties, "name");
    before = p;
    return true;
}

bool SnapshotHub(const fs::path& hub, HubBefore& before, std::string& error) {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(hub))
        if (entry.is_directory()) folders.push_back(entry.path());
    // The order of a directory walk is unspecified; sorting gives the records, and so the problems
    // reported from them, a fixed order.
    std::sort(folders.begin(), folders.end());
    HubBefore record;
    for (const fs::path& folder : folders) {
        ProjectBefore p;
        // One folder that cannot be recorded fails the whole hub, and `before` is left as it was.
        if (!SnapshotProject(folder, p, error)) return false;
        record.projects.push_back(p);
    }
    before = record;
    return true;
}

std::vector<std::string> OriginalsLost(const fs::path& project, const ProjectBefore& before) {
    std::vector<std::string> lost;
    // An original counts as kept when its exact bytes are under either name, since a run may have
    // stopped before or after setting it aside. An absent file equals no original, not even an
    // empty one.
    const auto kept = [&](const char* own, const char* aside, const std::string& original) {
        const auto ownBytes = RegularFileBytes(project / own);
        const auto asideBytes = RegularFileBytes(project / aside);
        if (ownBytes != original && asideBytes != original)
            lost.push_back("the original \"" + std::string(own) + "\" (" + Describe(original) + ") is lost; \"" + own +
                           "\": " + Describe(ownBytes) + ", \"" + aside + "\": " + Describe(asideBytes));
    };
    kept("sync.sqlite3", "pre_recovery_sync.sqlite3", before.sync);
    if (before.deleted) kept("deleted", "pre_recovery_deleted", *before.deleted);
    else if (Exists(project / "pre_recovery_deleted"))
        lost.push_back("pre_recovery_deleted is there, where there was no \"deleted\"");
    if (before.version) {
        kept("version", "pre_recovery_version", *before.version);
    } else if (Exists(project / "pre_recovery_version")) {
        // No "version" before: the backup can only be empty.
        const auto backup = RegularFileBytes(project / "pre_recovery_version");
        if (backup != std::string())
            lost.push_back("pre_recovery_version is " + Describe(backup) + " where there was no \"version\"");
    }
    return lost;
}

// Looks through the whole tree, but tests only the last part of each path, so a leftover in a
// subfolder is found too. The paths reported are relative to the project.
std::vector<std::string> Leftovers(const fs::path& project, const std::vector<std::string>& mayLeave) {
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(project, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (LeftOver(name) && !MayLeave(name, mayLeave))
            found.push_back("left over: " + fs::relative(it->path(), project).string());
    }
    return found;
}

std::vector<std::string> VerifyProblems(const fs::path& project) {
    // Uses the hub program itself as a second opinion on the folder. Only exit status 0 passes;
    // otherwise the first 600 bytes of its output go into the problem.
    const ProcessResult verified = RunProcess({HubBinary(), "verify", project.string()});
    if (verified.exitStatus == 0) return {};
    return {"tandrels-hub verify: status " + std::to_string(verified.exitStatus) + ": " +
            (verified.out + verified.err).substr(0, 600)};
}

// Finds the folder under its old or new name, runs the checks that hold in each state, then lets
// the store and the files decide the state. Problems are gathered rather than stopping at the
// first, so one call can report several.
ProjectFound CheckProject(const fs::path& hub, const ProjectBefore& before, const Expectation& expect) {
    ProjectFound result;
    const fs::path old = hub / before.folder;
    const fs::path renamed = hub / RecoveredFolder(before);
    const bool oldThere = Exists(old);
    // Only a beta project can be renamed. For others both paths are the same, and without this
    // test one folder would count as two.
    const bool renamedThere = before.beta && Exists(renamed);
    std::string shownAs = before.folder;
    // `shownAs` is captured by reference, so problems found after it is set to the new name below
    // are reported under that name.
    const auto problem = [&](const std::string& text) { result.problems.push_back(shownAs + ": " + text); };
    // Each return goes through here, after `result.found` has been settled, so a state that is not
    // allowed is reported on the early exits as well.
    const auto finish = [&]() {
        if (!Allowed(result.found, expect.allowed)) {
            std::string wanted;
            for (Found a : expect.allowed) wanted += (wanted.empty() ? "" : " or ") + std::string(FoundName(a));
            problem(std::string("is ") + FoundName(result.found) + ", not " + wanted);
        }
        return result;
    };
    if (!oldThere && !renamedThere) {
        problem("the folder is missing" + (before.beta ? " (and so is " + renamed.filename().string() + ")" : ""));
        return finish();
    }
    // A rename leaves one folder, so two mean it was copied or made twice. It is unclear which one
    // to judge, and the other checks are skipped.
    if (oldThere && renamedThere) {
        problem("both " + before.folder + " and " + renamed.filename().string() + " are there");
        return finish();
    }
    result.folder = renamedThere ? renamed : old;
    const fs::path& project = result.folder;
    shownAs = project.filename().string();
    const auto add = [&](const std::vector<std::string>& lines) {
        for (const std::string& line : lines) problem(line);
    };

    // These run before the store is read, so lost originals and leftovers are reported even when
    // the store turns out unreadable.
    add(OriginalsLost(project, before));
    add(Leftovers(project, expect.mayLeave));
    if (expect.verify) add(VerifyProblems(project));
    std::string error;
    if (!TryShowStore(project, result.store, error)) {
        result.found = Found::Unreadable;
        problem(error);
        return finish();
    }
    const StoreState& store = result.store;
    const std::string name = PropertyString(store.properties, "name");
    if (store.head != store.production) problem("HEAD and \"production\" differ");
    if (RecoveryMarks(name) > 1) problem("the name \"" + name + "\" is marked more than once");

    // The commit on "production" alone decides between recovered and not. The checks below add
    // problems but do not change that state, so a half-finished set of files shows up as a faulty
    // recovery.
    if (store.production != before.store.production) {
        result.found = Found::Recovered;
        // Exactly one parent, and that one the old commit: a project recovered twice, or one whose
        // history was replaced, fails here.
        if (store.parent != before.store.production || store.parents != 1)
            problem("the commit on \"production\" is not one commit above the old one (parent " + store.parent +
                    " of " + std::to_string(store.parents) + ", was " + before.store.production + ")");
        if (RecoveryMarks(name) != 1 || !StartsWith(name, before.name + " (Recovered "))
            problem("the name on \"production\" is \"" + name + "\"");
        if (!StartsWith(store.message, "Tandrels Recovery (Recovered: "))
            problem("the commit on \"production\" is not a recovery commit: " + store.message);
        if (Exists(project / "sync.sqlite3")) problem("sync.sqlite3 is still live");
        if (!Exists(project / "pre_recovery_sync.sqlite3")) problem("pre_recovery_sync.sqlite3 is missing");
        if (before.deleted && Exists(project / "deleted")) problem("\"deleted\" is still in place");
        const auto info = RegularFileBytes(project / "recovery_info.txt");
        // The newlines on both sides make the whole line match; a longer name that merely begins
        // with this one does not.
        if (!info || info->find("\nNew project name: " + name + "\n") == std::string::npos)
            problem("recovery_info.txt (" + Describe(info) + ") does not name \"" + name + "\"");
        if (before.beta && !renamedThere) problem("recovered, but the beta folder still has its name");
        const auto version = RegularFileBytes(project / "version");
        const auto backup = RegularFileBytes(project / "pre_recovery_version");
        // A recovered beta project is held to the upgrade rules even when the expectation does not
        // ask for an upgrade.
        if (expect.upgrade || before.beta) {
            // The backup holds the old version file (empty when there was none).
            if (backup != before.version.value_or(std::string()))
                problem("pre_recovery_version is " + Describe(backup) + ", not " +
                        Describe(before.version.value_or(std::string())));
            if (version != std::string(kCurrentVersionText))
                problem("version is " + Describe(version) + ", not the current one");
        } else {
            // Without an upgrade the version file must be the same, byte for byte, or absent as
            // before, and no backup of it may exist.
            if (version != before.version) problem("version is " + Describe(version) + ", not as it was");
            if (backup) problem("pre_recovery_version is there without an upgrade");
        }
        return finish();
    }

    // Not recovered: the store is exactly as it was.
    if (store.properties != before.store.properties) problem("the properties on \"production\" changed");
    if (store.message != before.store.message) problem("the commit message on \"production\" changed");
    if (renamedThere) problem("renamed, but not recovered");
    // The sync database was set aside but "production" has not moved, so the run stopped between
    // the two. This comes before the test for sync.sqlite3 below, which may rightly be gone in
    // this state.
    if (Exists(project / "pre_recovery_sync.sqlite3")) {
        result.found = Found::SetAside;
        return finish();
    }
    if (!Exists(project / "sync.sqlite3")) problem("sync.sqlite3 is missing, and not set aside");
    // Compares presence as well as bytes: a file absent both times is equal, while one that
    // appeared or vanished is not.
    bool untouched = !renamedThere && RegularFileBytes(project / "sync.sqlite3") == before.sync &&
                     RegularFileBytes(project / "deleted") == before.deleted &&
                     RegularFileBytes(project / "version") == before.version;
    // A run can write these while the three files above still have their old bytes, so their
    // presence alone means the project is no longer untouched.
    for (const char* written : {"recovery_info.txt", "pre_recovery_deleted", "pre_recovery_version"})
        if (Exists(project / written)) untouched = false;
    result.found = untouched ? Found::Untouched : Found::ToBeRecovered;
    return finish();
}

std::vector<std::string> HealProblems(const fs::path& hub, const HubBefore& before, const Expectation& expect) {
    std::vector<std::string> problems;
    std::vector<std::string> known;
    for (const ProjectBefore& p : before.projects) {
        const ProjectFound found = CheckProject(hub, p, expect);
        problems.insert(problems.end(), found.problems.begin(), found.problems.end());
        known.push_back(p.folder);
        // Both names count as known, so a beta folder is not reported as a stray entry, whether it
        // was renamed or not.
        known.push_back(RecoveredFolder(p));
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(hub, ec)) {
        const std::string name = entry.path().filename().string();
        // The hub's lock file may stay, but only as a regular file; a link or folder of that name
        // is reported unless `mayLeave` covers it.
        if (name == krocore::filesupport::kHubLockFileName && entry.is_regular_file() && !entry.is_symlink()) continue;
        if (std::find(known.begin(), known.end(), name) == known.end() && !MayLeave(name, expect.mayLeave))
            problems.push_back("the hub holds an entry no run should leave: " + name);
    }
    return problems;
}

ProjectBefore RecordProject(const fs::path& project) {
    ProjectBefore before;
    std::string error;
    // The failure is not fatal: the test goes on, with a record left at its defaults.
    EXPECT_TRUE(SnapshotProject(project, before, error)) << error;
    return before;
}

Found ExpectProject(const fs::path& project, const ProjectBefore& before, const Expectation& expect) {
    // Only the parent of `project` is used. The folder is looked up by the name in `before`, so a
    // beta project may be given by its old path after it was renamed.
    const ProjectFound found = CheckProject(project.parent_path(), before, expect);
    // Comparing with an empty list makes gtest print the problems themselves when there are some.
    EXPECT_EQ(found.problems, std::vector<std::string>()) << "found " << FoundName(found.found);
    return found.found;
}

std::string Joined(const std::vector<std::string>& lines, const std::string& indent) {
    std::string text;
    for (const std::string& line : lines) text += indent + line + "\n";
    return text;
}

}  // namespace testsupport
