// Sample project folders and hub folders for tests: a "git" store, a
// "sync.sqlite3" database, and optionally "deleted" and "version".
#pragma once

#include <cstdint>
#include <filesystem>

#include <cstdint>
#include <optional>
#include <string>

namespace hub {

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

void MakeProject(const std::filesystem::path& projectDir, const ProjectOptions& options);

// `projects` folders "Project-00001.kv2" and so on, every `betaEvery`-th one
// (none for 0) a beta ".kv" folder, each named "Project 00001" and so on
// (with the --name text instead of "Project" when given).
void MakeHub(const std::filesystem::path& hubDir, uint64_t projects, uint64_t betaEvery, const ProjectOptions& options);

// A small but real synchronisation database.
void MakeSyncDatabase(const std::filesystem::path& file);

}  // namespace hub
