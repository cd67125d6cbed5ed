// The sample commands' rows of the command table: sample hubs for tests and
// demos, and moving stores to and from plain git.
#include "sample/SampleCommands.h"

#include <filesystem>
#include <iostream>

#include "common/CommandLine.h"
#include "sample/GitTransfer.h"
#include "sample/SampleProject.h"
#include "sample/ShowStore.h"

namespace hub {

namespace {

// `index` is not checked here. ParseCommandLine() has already matched the number of folders to the
// row, and no operand in this file is optional, so each index below a row's operand count exists.
// u8path() reads the argument as UTF-8 on Windows too, where a plain path would use the code page.
std::filesystem::path PathArgument(const ParsedCommand& line, size_t index) {
    return std::filesystem::u8path(line.paths[index]);
}

// Shared by "make" and "make-hub". A null value name marks a plain switch that takes no following
// word. An option added here also has to be read in ProjectOptionsOf(), or it is accepted without
// effect. SampleCommands() copies this list, so it must not be called before this file's statics
// are set up; Commands() meets that by building its table on first use.
const std::vector<OptionSpec> kProjectOptions = {
    {"--name", "TEXT", "the project's name (make-hub: the names' first word)"},
    {"--description", "TEXT", "the project's description"},
    {"--properties-file", "FILE", "the \"properties\" blob's exact bytes, from FILE"},
    {"--time", "UNIX_SECONDS", "the head commit's time (default: now)"},
    {"--history", "N", "N earlier commits below the head"},
    {"--history-bytes", "B", "the size of the blob each earlier commit changes"},
    {"--no-sync", nullptr, "make no \"sync.sqlite3\""},
    {"--deleted", nullptr, "make a \"deleted\" file"},
    {"--version-text", "TEXT", "make a \"version\" file holding TEXT"},
};

ProjectOptions ProjectOptionsOf(const ParsedCommand& line) {
    ProjectOptions options;
    options.name = line.Value("--name");
    // An absent description leaves the default of ProjectOptions in place, while one given as
    // empty text replaces it.
    if (const auto description = line.Value("--description")) options.description = *description;
    options.propertiesFile = line.Value("--properties-file");
    options.time = line.Signed("--time");
    // The current defaults are handed in as fallbacks, so they are kept in ProjectOptions alone.
    options.history = line.Count("--history", options.history);
    options.historyBytes = line.Count("--history-bytes", options.historyBytes);
    // The switch is negative and the field positive, so leaving the switch out means that the sync
    // database is made.
    options.sync = !line.Has("--no-sync");
    options.deleted = line.Has("--deleted");
    options.versionText = line.Value("--version-text");
    return options;
}

int RunMake(const ParsedCommand& line) {
    // Both arguments are evaluated before MakeProject() starts, so a value refused while it is
    // read ends the command with nothing written.
    MakeProject(PathArgument(line, 0), ProjectOptionsOf(line));
    return 0;
}

int RunMakeHub(const ParsedCommand& line) {
    const ProjectOptions options = ProjectOptionsOf(line);
    // The row requires "--projects", so its fallback of 0 is not reached by way of
    // ParseCommandLine(); "--beta-every" may be left out and is then 0.
    MakeHub(PathArgument(line, 0), line.Count("--projects", 0), line.Count("--beta-every", 0), options);
    return 0;
}

int RunShow(const ParsedCommand& line) {
    std::cout << ShowStore(PathArgument(line, 0)) << std::flush;
    return 0;
}

int RunExportGit(const ParsedCommand& line) {
    // Source first, target second, as in RunImportGit(), though the project folder is the first
    // operand here and the second there.
    ExportGit(PathArgument(line, 0), PathArgument(line, 1));
    return 0;
}

int RunImportGit(const ParsedCommand& line) {
    ImportGit(PathArgument(line, 0), PathArgument(line, 1), !line.Has("--no-sync"));
    return 0;
}

std::vector<OptionSpec> HubOptions() {
    // The hub's own options come first, and so lead the synopsis and the option list.
    std::vector<OptionSpec> options = {{"--projects", "N", "how many project folders"},
                                       {"--beta-every", "K", "every K-th folder a beta \".kv\" folder"}};
    options.insert(options.end(), kProjectOptions.begin(), kProjectOptions.end());
    return options;
}

}  // namespace

std::vector<CommandSpec> SampleCommands() {
    // The order of the rows is the order in the usage text, the man page and the completion. Each
    // row gives name, room, operands, options, required options, exclusive pairs, help lines and
    // the function to run. Empty lists in the middle must stay, since the fields are matched by
    // position.
    return {
        {"make",
         Room::kSample,
         {"PROJECT_DIR"},
         kProjectOptions,
         {},
         {},
         {"writes a sample project folder: its store, sync database and optional",
          "\"deleted\" and \"version\" files."},
         RunMake},
        {"make-hub",
         Room::kSample,
         {"HUB_DIR"},
         HubOptions(),
         {"--projects"},
         {},
         {"writes N sample project folders \"Project-00001.kv2\" and so on into a hub",
          "folder, every K-th one a beta \".kv\" folder."},
         RunMakeHub},
        {"show",
         Room::kSample,
         {"PROJECT_DIR"},
         {},
         {},
         {},
         {"prints, as JSON, a project's head, its \"production\" branch and that",
          "commit's message, time, parents and properties."},
         RunShow},
        {"export-git",
         Room::kSample,
         {"PROJECT_DIR", "OUT_DIR"},
         {},
         {},
         {},
         {"copies a project's store into a new plain git repository (which",
          "git fsck --strict can check)."},
         RunExportGit},
        {"import-git",
         Room::kSample,
         {"GIT_DIR", "PROJECT_DIR"},
         {{"--no-sync", nullptr, "make no \"sync.sqlite3\""}},
         {},
         {},
         {"makes a project folder from a plain git repository; one that borrows",
          "objects from others (objects/info/alternates) is refused."},
         RunImportGit},
    };
}

}  // namespace hub
