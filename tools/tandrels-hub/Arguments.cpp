/*
 * Turns the argument list into a CommandLine, or throws UsageError at the first mistake found.
 * ParseCommandLine settles the command and its folder count first, then walks the remaining
 * arguments once, asking Allowed whether the command knows an option and leaving Apply to store
 * it. Folders and options may come in any order, since whatever does not start with "--" is taken
 * as a folder. Checks that span several arguments, such as the number of folders or options that
 * exclude each other, wait until the walk is done. Nothing here touches the disk, so a folder that
 * does not exist passes.
 */
#include "Arguments.h"

#include <charconv>
#include <set>

namespace hub {

// The extern declaration in the header is what lets other sources link to this array: a const at
// namespace scope is otherwise local to its own source.
const char kUsage[] =
    "usage: tandrels-hub make PROJECT_DIR [--name TEXT] [--description TEXT] [--properties-file FILE]\n"
    "                         [--time UNIX_SECONDS] [--history N] [--history-bytes B] [--no-sync]\n"
    "                         [--deleted] [--version-text TEXT]\n"
    "       tandrels-hub make-hub HUB_DIR --projects N [--beta-every K] [make options]\n"
    "       tandrels-hub show PROJECT_DIR\n"
    "       tandrels-hub export-git PROJECT_DIR OUT_DIR\n"
    "       tandrels-hub import-git GIT_DIR PROJECT_DIR [--no-sync]\n"
    "\n"
    "Support commands, for a user's real hub:\n"
    "       tandrels-hub status [HUB_DIR] [--json]\n"
    "           one line per sub-folder of the hub (by default the one the recovery tool\n"
    "           uses), in the tool's order: its state, project name, last-modified time\n"
    "           (UTC), and why the tool skips or fails on it. --json: one JSON object per\n"
    "           line with the keys folder, state, name, modified, reason, leftovers.\n"
    "           Reads only.\n"
    "       tandrels-hub verify PROJECT_DIR\n"
    "           checks one store deeply and lists each problem; status 0 when clean,\n"
    "           1 with problems. Reads only.\n"
    "       tandrels-hub undo PROJECT_DIR [--dry-run] [--was-beta | --was-current]\n"
    "           takes a recovery back, so that the next run of the tool recovers the\n"
    "           folder again; what the recovery wrote is kept under \"undone_\" names.\n"
    "           Refuses when \"production\" has moved past the recovery commit, when a\n"
    "           name to restore is taken, or when the folder was never recovered.\n"
    "           --dry-run prints the steps only. A \".kv2\" folder whose\n"
    "           \"pre_recovery_version\" is empty was a beta folder or a current one\n"
    "           without a version file: undo does not guess, and --was-beta (back\n"
    "           to \".kv\") or --was-current (stays \".kv2\") says which.\n"
    "       tandrels-hub salvage PROJECT_DIR [--dry-run]\n"
    "           gives a store that SQLite cannot read a new, sound one with every object\n"
    "           that survives, moves production to the newest commit that survived whole\n"
    "           and keeps the damaged file as git/odb.sqlite3.damaged-<UTC time>.\n"
    "           --dry-run prints the plan only.\n";

namespace {

// Shared by make and make-hub: an option added here is accepted by both, and needs a branch in
// Apply as well.
const std::set<std::string> kProjectOptions = {"--name",          "--description", "--properties-file", "--time",
                                               "--history",       "--history-bytes", "--no-sync",       "--deleted",
                                               "--version-text"};
// The options that take no value. One that is missing here swallows the argument after it as its
// value, or fails with "needs a value" when it comes last.
const std::set<std::string> kFlags = {"--no-sync", "--deleted", "--json", "--dry-run", "--was-beta", "--was-current"};

// Accepts the text only when the number fills it to the end: "12x" stops at the x and is refused,
// as are "+5", " 5" and a number too large for T. A minus sign depends on T: "-5" is good for
// --time, which is signed, and refused for --history, which is not.
template <class T>
T ParseNumber(const std::string& option, const std::string& text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end)
        throw UsageError(option + " needs a whole number, not \"" + text + "\"");
    return value;
}

// Commands without a line here (show, verify, export-git) take no options, so each option given to
// them is an error.
bool Allowed(const std::string& command, const std::string& option) {
    if (command == "make") return kProjectOptions.count(option) > 0;
    if (command == "make-hub")
        return kProjectOptions.count(option) > 0 || option == "--projects" || option == "--beta-every";
    if (command == "import-git") return option == "--no-sync";
    if (command == "status") return option == "--json";
    if (command == "salvage") return option == "--dry-run";
    if (command == "undo") return option == "--dry-run" || option == "--was-beta" || option == "--was-current";
    return false;
}

// Doubles as the check of the command's name: a command not listed here is unknown. status is
// absent because its folder is optional, and ParseCommandLine deals with it before calling this.
size_t PathCount(const std::string& command) {
    if (command == "make" || command == "make-hub" || command == "show" || command == "verify" || command == "undo" ||
        command == "salvage")
        return 1;
    if (command == "export-git" || command == "import-git") return 2;
    throw UsageError("unknown command \"" + command + "\"");
}

// Expects an option that Allowed has passed. The chain has no final else, so an option that is
// allowed but has no branch here would be accepted without effect. wasBeta stays unset unless one
// of its two options is given, which keeps "not said" apart from "was current".
void Apply(CommandLine& line, const std::string& option, const std::string& value) {
    ProjectOptions& p = line.project;
    if (option == "--name") p.name = value;
    else if (option == "--description") p.description = value;
    else if (option == "--properties-file") p.propertiesFile = value;
    else if (option == "--time") p.time = ParseNumber<int64_t>(option, value);
    else if (option == "--history") p.history = ParseNumber<uint64_t>(option, value);
    else if (option == "--history-bytes") p.historyBytes = ParseNumber<uint64_t>(option, value);
    else if (option == "--no-sync") p.sync = false;
    else if (option == "--deleted") p.deleted = true;
    else if (option == "--version-text") p.versionText = value;
    else if (option == "--projects") line.projects = ParseNumber<uint64_t>(option, value);
    else if (option == "--beta-every") line.betaEvery = ParseNumber<uint64_t>(option, value);
    else if (option == "--json") line.json = true;
    else if (option == "--dry-run") line.dryRun = true;
    else if (option == "--was-beta") line.wasBeta = true;
    else if (option == "--was-current") line.wasBeta = false;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) throw UsageError("no command given");
    CommandLine line;
    line.command = args[0];
    // status alone may leave its folder out: the tool's own hub then.
    const bool optionalPath = line.command == "status";
    // Runs before the options are looked at, so a mistyped command is reported as such and not as
    // an unknown option.
    const size_t pathCount = optionalPath ? 1 : PathCount(line.command);
    // Refuses repeats, and afterwards tells which options were given, which the stored values
    // cannot always show.
    std::set<std::string> seen;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("--", 0) != 0) {
            line.paths.push_back(arg);
            continue;
        }
        if (!Allowed(line.command, arg)) throw UsageError("unknown option " + arg + " for " + line.command);
        if (!seen.insert(arg).second) throw UsageError(arg + " given twice");
        if (kFlags.count(arg)) {
            Apply(line, arg, std::string());
            continue;
        }
        if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
        // The next argument is taken whatever it looks like: in "--name --deleted" the name
        // becomes "--deleted", and no deleted mark is asked for. The increment keeps the loop from
        // reading the value again as a folder or an option.
        Apply(line, arg, args[++i]);
    }
    if (seen.count("--was-beta") && seen.count("--was-current"))
        throw UsageError("--was-beta and --was-current contradict each other");
    // status passes with no folder or one; the others need their exact number.
    if (line.paths.size() != pathCount && !(optionalPath && line.paths.empty()))
        throw UsageError(line.command + " takes " + std::to_string(pathCount) + " folder argument(s)");
    // An empty string counts as a folder in the walk above, so for status it is an error here and
    // not the same as leaving the folder out.
    for (const std::string& path : line.paths)
        if (path.empty()) throw UsageError("an empty folder argument");
    // Asks seen and not the value: projects is 0 by default, which looks the same as "--projects
    // 0".
    if (line.command == "make-hub" && !seen.count("--projects")) throw UsageError("make-hub needs --projects N");
    return line;
}

}  // namespace hub
