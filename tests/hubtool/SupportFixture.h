// Fixtures for the support commands' tests (the temporary HOME with a hub
// comes from tests/support): a project's files outside its store, a digest of
// a tree, a save on "production" as an application makes it and a watch that
// sees any change in a hub.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/HubFixture.h"
#include "support/TestSupport.h"
#include "support/ToolHome.h"

namespace hubtool {

namespace fs = std::filesystem;

using testsupport::ToolHome;

// Recover everything, without and with the data-model upgrade, then Enter.
extern const char* const kRecoverAll;
extern const char* const kRecoverAllAndUpgrade;

// `tandrels-hub args...` in the HOME of `home`.
testsupport::ProcessResult RunHub(const ToolHome& home, const std::vector<std::string>& args);

// Every entry of the project folder outside "git" (relative path -> bytes,
// folders with a trailing "/"), less those named "undone_*", which an undo
// keeps.
std::map<std::string, std::string> FilesOutsideGit(const fs::path& project);

// Every entry below `dir` (relative path -> bytes of a file, "link to
// <target>" for a link, "folder" for a folder, "special" for a FIFO or
// another special file), links not followed.
std::map<std::string, std::string> TreeDigest(const fs::path& dir);

// A commit on top of "production" that changes "autosave".
void SaveOnProduction(const fs::path& project, const std::string& autosave);

// Watches every folder below `root` (made before it starts) for any change:
// an entry made, removed, renamed, written or given other attributes.
class ChangeWatch {
public:
    explicit ChangeWatch(const fs::path& root);
    ~ChangeWatch();
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;
    // One line per change seen since it started ("<folder>/<name>: <what>").
    std::vector<std::string> Changes();
    // Waits until an entry named `name` is made or moved into a watched
    // folder; false when the time runs out first.
    bool WaitForEntry(const std::string& name, std::chrono::milliseconds limit);

private:
    int mFd = -1;
    std::map<int, fs::path> mFolders;
};

}  // namespace hubtool
