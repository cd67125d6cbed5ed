#include "Arguments.h"

#include <charconv>
#include <set>

namespace hub {

const char kUsage[] =
    "usage: tandrels-hub make PROJECT_DIR [--name TEXT] [--description TEXT] [--properties-file FILE]\n"
    "                         [--time UNIX_SECONDS] [--history N] [--history-bytes B] [--no-sync]\n"
    "                         [--deleted] [--version-text TEXT]\n"
    "       tandrels-hub make-hub HUB_DIR --projects N [--beta-every K] [make options]\n"
    "       tandrels-hub show PROJECT_DIR\n"
    "       tandrels-hub export-git PROJECT_DIR OUT_DIR\n"
    "       tandrels-hub import-git GIT_DIR PROJECT_DIR [--no-sync]\n";

namespace {

const std::set<std::string> kProjectOptions = {"--name",          "--description", "--properties-file", "--time",
                                               "--history",       "--history-bytes", "--no-sync",       "--deleted",
                                               "--version-text"};
const std::set<std::string> kFlags = {"--no-sync", "--deleted"};

template <class T>
T ParseNumber(const std::string& option, const std::string& text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end)
        throw UsageError(option + " needs a whole number, not \"" + text + "\"");
    return value;
}

bool Allowed(const std::string& command, const std::string& option) {
    if (command == "make") return kProjectOptions.count(option) > 0;
    if (command == "make-hub")
        return kProjectOptions.count(option) > 0 || option == "--projects" || option == "--beta-every";
    if (command == "import-git") return option == "--no-sync";
    return false;
}

size_t PathCount(const std::string& command) {
    if (command == "make" || command == "make-hub" || command == "show") return 1;
    if (command == "export-git" || command == "import-git") return 2;
    throw UsageError("unknown command \"" + command + "\"");
}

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
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) throw UsageError("no command given");
    CommandLine line;
    line.command = args[0];
    const size_t pathCount = PathCount(line.command);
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
        Apply(line, arg, args[++i]);
    }
    if (line.paths.size() != pathCount)
        throw UsageError(line.command + " takes " + std::to_string(pathCount) + " folder argument(s)");
    for (const std::string& path : line.paths)
        if (path.empty()) throw UsageError("an empty folder argument");
    if (line.command == "make-hub" && !seen.count("--projects")) throw UsageError("make-hub needs --projects N");
    return line;
}

}  // namespace hub
