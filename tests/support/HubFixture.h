// Real project folders for tests: made with tandrels-hub, inspected with its
// "show" and "export-git" commands and with git itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace testsupport {

// 2017-10-04T07:00:00 UTC, as a "--time" value.
extern const char* const kOct4;
// The "version" text of an upgraded project (tests/model/test_version.cpp
// checks it against the data-model version itself).
extern const char* const kCurrentVersionText;

// The project's object database, "git/odb.sqlite3".
std::filesystem::path ObjectDatabase(const std::filesystem::path& projectDir);

// Runs `tandrels-hub make PROJECT_DIR args...`; fails the test when it fails.
void MakeProject(const std::filesystem::path& projectDir, const std::vector<std::string>& args = {});

struct StoreState {
    std::string head;        // id of HEAD's commit
    std::string production;  // id of refs/heads/production
    std::string message;     // the production commit's message
    int64_t time = 0;        // its committer time
    int parents = 0;
    std::string parent;      // first parent id, empty when none
    std::string properties;  // its "properties" text
};

// `tandrels-hub show`; fails the test when it fails.
StoreState ShowStore(const std::filesystem::path& projectDir);
// The same without failing the test (a harness may well meet a store that
// cannot be shown, which is a finding): false, with the reason in `error`.
bool TryShowStore(const std::filesystem::path& projectDir, StoreState& state, std::string& error);

// One member of the "properties" text, as a string; `found` false when absent.
std::string PropertyString(const std::string& propertiesText, const char* key, bool* found = nullptr);

// Runs git (the one the build found) on the repository `gitDir` with `args`.
ProcessResult RunGit(const std::filesystem::path& gitDir, const std::vector<std::string>& args);

// Exports the store to the plain git repository `outDir` and runs
// `git fsck --strict` on it; fails the test, with the output, unless both
// succeed. Returns whether they did.
bool ExpectFsck(const std::filesystem::path& projectDir, const std::filesystem::path& outDir);

// Every file below `dir` (relative path -> bytes), folders as entries with a
// trailing "/", links as "link to <target>", FIFOs and the like as "special file". Used to show that a folder was left exactly as it was.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& dir);

}  // namespace testsupport
