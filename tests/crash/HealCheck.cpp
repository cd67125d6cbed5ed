/*
 * Decides whether a hub came through a run intact, by comparing it with a record taken earlier.
 * RecordHub must read the hub before the tool touches it; HealProblems and HalfDone then judge a
 * later state against that record. HealProblems wants each recorded project recovered, while
 * HalfDone also accepts a project that is exactly as before. Both look at plain files directly and
 * ask tandrels-hub about the commits, and both return findings as lines of text, an empty list
 * meaning no problem. The remaining functions make hubs, copy them, run the tool and choose sample
 * points.
 */
#include "crash/HealCheck.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "krocore/serialization/JSON.h"
#include "support/HubFixture.h"
#include "support/TestSupport.h"

namespace crash {

namespace fs = std::filesystem;
using krocore::serialization::JSONObject;
using testsupport::Exists;
using testsupport::ProcessResult;
using testsupport::ReadFileBytes;
using testsupport::RunProcess;

// ProjectNotHealed depends on the upgrade being accepted here: it expects the current version text
// in each recovered project.
const char* const kAnswers = "no\nyes\nyes\n\n";

namespace {

// Gives nullopt for a missing entry, a folder or a symbolic link, as symlink_status does not
// follow links. An empty file gives an empty string instead, so absent and empty stay different in
// the comparisons below.
std::optional<std::string> RegularFileBytes(const fs::path& p) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(p, ec))) return std::nullopt;
    return ReadFileBytes(p);
}

std::string StringMember(const JSONObject& object, const char* key) {
    auto it = object.find(key);
    // The type is tested before the cast, as boost::any_cast on a reference throws on a mismatch.
    // A missing, null or non-string member gives an empty string, which the callers then compare
    // like any other value.
    if (it == object.end() || !it->second || it->second->type() != typeid(krocore::UTF8String)) return std::string();
    const auto& text = boost::any_cast<const krocore::UTF8String&>(*it->second);
    return std::string(text.data(), text.size());
}

// What the checks need from one project's store: the commit ids, the message, the project name
// from the properties, and the number of parents.
struct Shown {
    std::string head, production, parent, message, name;
    int parents = 0;
};

// `tandrels-hub show`, read without failing the test: a crash state may well
// leave a store it cannot show, which is a finding, not a harness error.
bool Show(const fs::path& project, Shown& shown, std::string& error) {
    const ProcessResult result = RunProcess({testsupport::HubBinary(), "show", project.string()});
    if (result.exitStatus != 0) {
        error = "tandrels-hub show failed: " + result.err.substr(0, 400);
        return false;
    }
    const auto parsed = krocore::serialization::JSONParse(result.out.c_str(), result.out.size());
    if (!parsed || parsed->type() != typeid(JSONObject)) {
        error = "tandrels-hub show printed no object: " + result.out.substr(0, 400);
        return false;
    }
    const JSONObject& object = boost::any_cast<const JSONObject&>(*parsed);
    // Filled apart and copied out at the end, so that `shown` keeps its old value when an earlier
    // step fails.
    Shown read;
    read.head = StringMember(object, "head");
    read.production = StringMember(object, "production");
    read.parent = StringMember(object, "parent");
    read.message = StringMember(object, "message");
    // "properties" is itself a string member of the printed object; the name is looked up inside
    // that text.
    read.name = testsupport::PropertyString(StringMember(object, "properties"), "name");
    auto parents = object.find("parents");
    // A number arrives as a literal holding its text, hence atoi. Without such a member the count
    // stays 0, which the check for exactly one parent rejects.
    if (parents != object.end() && parents->second &&
        parents->second->type() == typeid(krocore::serialization::JSONLiteral))
        read.parents = std::atoi(
            boost::any_cast<const krocore::serialization::JSONLiteral&>(*parents->second).text.c_str());
    shown = read;
    return true;
}

// Counts how often a name was marked as recovered. "Alpha (Recovered x)" gives 1 and "Alpha
// (Recovered x) (Recovered y)" gives 2, the sign of a project recovered twice.
int Marks(const std::string& name) {
    int marks = 0;
    for (size_t at = name.find("(Recovered "); at != std::string::npos; at = name.find("(Recovered ", at + 1)) ++marks;
    return marks;
}

// Entries an interrupted run may leave: the tool's scratch files and value
// files, git's and the tool's lock files, SQLite's journals.
bool LeftOver(const std::string& name) {
    const auto endsWith = [&](const std::string& tail) {
        return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    // The scratch mark may stand anywhere in the name, the lock and journal endings must close it,
    // and the two prefixes must open it. So "production.lock" counts as left over, and
    // "production" does not.
    return name.find(".partial") != std::string::npos || name.rfind("production.move-", 0) == 0 ||
           endsWith(".lock") || endsWith("-journal") || endsWith("-wal") || endsWith("-shm") ||
           name.rfind("undone_", 0) == 0;
}

// Walks the whole tree below `dir` and tests the last part of each path, for folders as well as
// files. Problems carry the path relative to the project, as in "Alpha.kv2: left over:
// git/production.lock".
void FindLeftovers(const fs::path& dir, const fs::path& shownAs, std::vector<std::string>& problems) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (LeftOver(name))
            problems.push_back(shownAs.string() + ": left over: " + fs::relative(it->path(), dir).string());
    }
}

std::string Describe(const std::optional<std::string>& bytes) {
    if (!bytes) return "absent";
    std::string text = std::to_string(bytes->size()) + " bytes";
    // Short content is quoted in full; above 60 bytes the size alone is given, so that a database
    // does not flood the report.
    if (bytes->size() <= 60) text += " \"" + *bytes + "\"";
    return text;
}

// The folder name a project must have once recovered. For a beta the three characters of ".kv" are
// cut and ".kv2" added, so "Beta.kv" becomes "Beta.kv2"; other names stay.
std::string FinalFolder(const ProjectBefore& p) {
    return p.beta ? p.folder.substr(0, p.folder.size() - 3) + ".kv2" : p.folder;
}

// Why project `p` of `hub` is not recovered exactly once with every byte kept.
std::vector<std::string> ProjectNotHealed(const fs::path& hub, const ProjectBefore& p) {
    std::vector<std::string> problems;
    const std::string folder = FinalFolder(p);
    const fs::path project = hub / folder;
    const auto problem = [&](const std::string& text) { problems.push_back(folder + ": " + text); };
    // Reported without returning, since the old and the new folder may both exist. A missing final
    // folder does return, as the checks after it would all fail for that one reason.
    if (p.beta && Exists(hub / p.folder)) problem("the beta folder still has its name " + p.folder);
    if (!Exists(project)) {
        problem("the folder is missing");
        return problems;
    }
    // Compares optionals, so a file that should be absent but exists is a problem, just as
    // different bytes are. A project without "deleted" must therefore have no
    // "pre_recovery_deleted" either.
    const auto expectBytes = [&](const char* name, const std::optional<std::string>& wanted) {
        const auto bytes = RegularFileBytes(project / name);
        if (bytes != wanted) problem(std::string(name) + " is " + Describe(bytes) + ", not " + Describe(wanted));
    };
    // The old database must be kept byte for byte under its backup name and be gone from its live
    // one. "deleted" is held to the same pair of checks.
    expectBytes("pre_recovery_sync.sqlite3", p.sync);
    if (Exists(project / "sync.sqlite3")) problem("sync.sqlite3 is still live");
    expectBytes("pre_recovery_deleted", p.deleted);
    if (Exists(project / "deleted")) problem("\"deleted\" is still in place");
    // The upgrade is asked for, and a beta folder is always upgraded: the
    // backup holds the old version file (empty when there was none).
    expectBytes("pre_recovery_version", p.version ? *p.version : std::string());
    expectBytes("version", std::string(testsupport::kCurrentVersionText));

    Shown shown;
    std::string error;
    if (!Show(project, shown, error)) {
        problem(error);
    } else {
        // With no new commit, the checks on parent, name and message would add only noise, so they
        // are skipped.
        if (shown.production == p.production) {
            problem("\"production\" still names the commit it named before the run (no recovery commit)");
        } else {
            // Exactly one step above the old commit: a second recovery on top of the first would
            // have the first recovery commit as its parent, not `p.production`.
            if (shown.parent != p.production || shown.parents != 1)
                problem("the commit on \"production\" is not one commit above the old one (parent " + shown.parent +
                        ", was " + p.production + ")");
            // Both tests are needed. The prefix shows that the old name was kept and the mark
            // follows it directly; the count rules out a second mark further on, which the prefix
            // test would let through.
            if (Marks(shown.name) != 1 || shown.name.rfind(p.name + " (Recovered ", 0) != 0)
                problem("the name on \"production\" is \"" + shown.name + "\"");
            if (shown.message.rfind("Tandrels Recovery (Recovered: ", 0) != 0)
                problem("the commit on \"production\" is not a recovery commit: " + shown.message);
        }
        if (shown.head != shown.production) problem("HEAD and \"production\" differ");
        const auto info = RegularFileBytes(project / "recovery_info.txt");
        // The line breaks on both sides make this match a whole line, so a longer name that merely
        // begins with the expected one does not pass.
        if (!info || info->find("\nNew project name: " + shown.name + "\n") == std::string::npos)
            problem("recovery_info.txt (" + Describe(info) + ") does not name \"" + shown.name + "\"");
    }
    // Runs even when the store could not be shown, as does the verify step, so that one report
    // holds the findings about files and store together.
    FindLeftovers(project, folder, problems);
    const ProcessResult verified = RunProcess({testsupport::HubBinary(), "verify", project.string()});
    if (verified.exitStatus != 0)
        problem("tandrels-hub verify: status " + std::to_string(verified.exitStatus) + ": " +
                (verified.out + verified.err).substr(0, 600));
    return problems;
}

// Why project `p` is not exactly as it was before any run.
std::vector<std::string> ProjectNotUntouched(const fs::path& hub, const ProjectBefore& p) {
    std::vector<std::string> problems;
    const fs::path project = hub / p.folder;
    const auto problem = [&](const std::string& text) { problems.push_back(p.folder + ": " + text); };
    if (!Exists(project)) {
        problem("the folder is missing under its old name");
        return problems;
    }
    // These compare optionals too: a "deleted" or "version" file that appeared where there was
    // none counts as a change.
    if (RegularFileBytes(project / "sync.sqlite3") != p.sync) problem("sync.sqlite3 changed");
    if (RegularFileBytes(project / "deleted") != p.deleted) problem("\"deleted\" changed");
    if (RegularFileBytes(project / "version") != p.version) problem("\"version\" changed");
    // None of the files a recovery writes may exist yet; a single one means the run had begun on
    // this project.
    for (const char* name : {"recovery_info.txt", "pre_recovery_sync.sqlite3", "pre_recovery_deleted",
                             "pre_recovery_version"})
        if (Exists(project / name)) problem(std::string(name) + " is there");
    FindLeftovers(project, p.folder, problems);
    if (!problems.empty()) return problems;  // no need to ask the store
    Shown shown;
    std::string error;
    if (!Show(project, shown, error)) problem(error);
    else if (shown.production != p.production) problem("\"production\" moved");
    return problems;
}

}  // namespace

std::string ToolUnderTest() {
    const char* tool = std::getenv("TANDRELS_CRASH_TOOL");
    // An empty variable counts as not set.
    return tool && *tool ? tool : testsupport::RecoveryBinary();
}

fs::path HubOf(const fs::path& home) { return home / "Documents" / "Tandrels Local Hub"; }

std::map<std::string, std::string> ToolEnvironment(const fs::path& home) {
    // The home folder decides which hub the tool finds, so runs on different copies stay apart;
    // the fixed time zone keeps local times the same on each machine.
    return {{"HOME", home.string()}, {"XDG_DOCUMENTS_DIR", ""}, {"TZ", "UTC"}};
}

ProcessResult RunToEnd(const fs::path& home, std::vector<std::string>& problems) {
    ProcessResult result = RunProcess({ToolUnderTest()}, kAnswers, ToolEnvironment(home), std::chrono::minutes(2));
    if (result.exitStatus != 0)
        problems.push_back("the run after the interruption ended with status " + std::to_string(result.exitStatus) +
                           ":\n" + result.err);
    // Each mark is looked for separately, so a report with two of them adds two problems.
    for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "runtime error:"})
        if (result.err.find(mark) != std::string::npos)
            problems.push_back("sanitizer report in the run after the interruption:\n" + result.err);
    return result;
}

bool MakeFourProjectHub(const fs::path& hub, std::string& error) {
    struct Made {
        const char* folder;
        std::vector<std::string> args;
    };
    const std::vector<Made> projects = {
        {"Alpha.kv2", {"--name", "Alpha", "--deleted", "--version-text", "{\"dataModel\":\"1.7\"}"}},
        {"Beta.kv", {"--name", "Beta", "--deleted"}},
        {"Gamma.kv", {"--name", "Gamma", "--version-text", "{\"dataModel\":\"1.2\",\"beta\":true}"}},
        {"Delta.kv2", {"--name", "Delta"}},
    };
    for (const Made& made : projects) {
        std::vector<std::string> argv{testsupport::HubBinary(), "make", (hub / made.folder).string(), "--time",
                                      testsupport::kOct4};
        argv.insert(argv.end(), made.args.begin(), made.args.end());
        const ProcessResult result = RunProcess(argv);
        if (result.exitStatus != 0) {
            error = "tandrels-hub make " + std::string(made.folder) + " failed: " + result.err;
            return false;
        }
        // Each "deleted" its own bytes, so that a mix-up would show.
        if (Exists(hub / made.folder / "deleted"))
            testsupport::WriteFileBytes(hub / made.folder / "deleted", "deleted entries of " + std::string(made.folder));
    }
    return true;
}

// Must run on a hub in its starting state, since what it reads becomes the measure for later
// checks. `before` is assigned at the end, so a failure leaves it as it was.
bool RecordHub(const fs::path& hub, HubBefore& before, std::string& error) {
    HubBefore record;
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(hub))
        if (entry.is_directory()) folders.push_back(entry.path());
    // Directory iteration has no set order; sorting makes the record, and so the order of reported
    // problems, the same each time.
    std::sort(folders.begin(), folders.end());
    for (const fs::path& folder : folders) {
        ProjectBefore p;
        p.folder = folder.filename().string();
        p.beta = folder.extension() == ".kv";
        const auto sync = RegularFileBytes(folder / "sync.sqlite3");
        // Each folder in the hub must hold a sync database, while "deleted" and "version" may be
        // absent and are recorded as such.
        if (!sync) {
            error = folder.string() + " has no sync database";
            return false;
        }
        p.sync = *sync;
        p.deleted = RegularFileBytes(folder / "deleted");
        p.version = RegularFileBytes(folder / "version");
        Shown shown;
        if (!Show(folder, shown, error)) return false;
        p.production = shown.production;
        p.name = shown.name;
        record.projects.push_back(p);
    }
    before = record;
    return true;
}

// Each recorded project must be recovered; one still untouched is a problem here, unlike in
// HalfDone.
std::vector<std::string> HealProblems(const fs::path& hub, const HubBefore& before) {
    std::vector<std::string> problems;
    std::vector<std::string> expected;
    for (const ProjectBefore& p : before.projects) {
        const auto found = ProjectNotHealed(hub, p);
        problems.insert(problems.end(), found.begin(), found.end());
        expected.push_back(FinalFolder(p));
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(hub, ec)) {
        const std::string name = entry.path().filename().string();
        // An old beta name such as "Beta.kv" is excused here because ProjectNotHealed has already
        // reported it. What remains is an entry that is neither an old nor a final name.
        if (std::find(expected.begin(), expected.end(), name) == expected.end() &&
            std::find_if(before.projects.begin(), before.projects.end(),
                         [&](const ProjectBefore& p) { return p.folder == name; }) == before.projects.end())
            problems.push_back("the hub holds an entry no run should leave: " + name);
    }
    return problems;
}

// Judges each project by itself, so a hub with some projects recovered and others untouched gives
// no problems. One that fails both checks is listed with the reasons it is not recovered; the
// reasons it is not untouched are dropped.
std::vector<std::string> HalfDone(const fs::path& hub, const HubBefore& before) {
    std::vector<std::string> problems;
    for (const ProjectBefore& p : before.projects) {
        if (ProjectNotUntouched(hub, p).empty()) continue;
        const auto notHealed = ProjectNotHealed(hub, p);
        if (notHealed.empty()) continue;
        problems.push_back(p.folder + " is neither untouched nor recovered:");
        for (const std::string& line : notHealed) problems.push_back("  " + line);
    }
    return problems;
}

void CopyTree(const fs::path& from, const fs::path& to) {
    // Links are copied as links, so the copy does not take in files the hub merely points to.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

std::string Joined(const std::vector<std::string>& lines, const std::string& indent) {
    std::string text;
    for (const std::string& line : lines) text += indent + line + "\n";
    return text;
}

std::vector<size_t> SpreadSample(size_t total, size_t sample) {
    const char* asked = std::getenv("TANDRELS_CRASH_POINTS");
    if (asked && std::string(asked) == "all") sample = total;
    else if (asked && *asked) sample = static_cast<size_t>(std::strtoul(asked, nullptr, 10));
    std::vector<size_t> picked;
    if (total == 0 || sample == 0) return picked;
    if (sample >= total) {
        for (size_t i = 0; i < total; ++i) picked.push_back(i);
        return picked;
    }
    for (size_t k = 0; k < sample; ++k) {
        // Multiplying before dividing spreads the rounding over the range: 11 points with a sample
        // of 4 give 0, 3, 6 and 10, so the last point is still reached.
        const size_t index = sample == 1 ? 0 : k * (total - 1) / (sample - 1);
        if (picked.empty() || picked.back() != index) picked.push_back(index);
    }
    return picked;
}

}  // namespace crash
