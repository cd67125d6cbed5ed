// The command line of the hub tool, parsed and checked. Any mistake is
// a UsageError, which the tool answers with its usage text and status 2.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace hub {

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What one made project holds.
struct ProjectOptions {
    std::optional<std::string> name;
    std::string description = "A sample Tandrel made for tests";
    std::optional<std::string> propertiesFile;
    std::optional<int64_t> time;  // committer time of the head commit; now when absent
    uint64_t history = 0;         // earlier commits below the head
    uint64_t historyBytes = 64;   // size of the blob each of them changes
    bool sync = true;             // make "sync.sqlite3"
    bool deleted = false;         // make "deleted"
    std::optional<std::string> versionText;
};

struct CommandLine {
    std::string command;  // make, make-hub, show, export-git, import-git, status, verify, undo, salvage
    std::vector<std::string> paths;
    ProjectOptions project;
    uint64_t projects = 0;   // make-hub
    uint64_t betaEvery = 0;  // make-hub; 0: no beta folders
    bool json = false;       // status
    bool dryRun = false;     // undo, salvage
    std::optional<bool> wasBeta;  // undo: --was-beta, --was-current
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);

extern const char kUsage[];

}  // namespace hub
