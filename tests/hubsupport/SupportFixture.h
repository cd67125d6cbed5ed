// Fixtures for the support commands' tests (the temporary HOME with a hub
// comes from tests/support): a project's files outside its store, a digest of
// a tree, a save on "production" as an application makes it, a watch that
// sees any change in a hub, and a child process read line by line and killed
// at a chosen moment.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/HubFixture.h"
#include "support/TestSupport.h"
#include "support/ToolHome.h"

namespace hubsupport {

namespace fs = std::filesystem;

using testsupport::kRecoverAll;
using testsupport::kRecoverAllAndUpgrade;
using testsupport::ToolHome;

// Every entry of the project folder outside "git" (relative path -> bytes,
// folders with a trailing "/"), less those named "undone_*", which an undo
// keeps.
std::map<std::string, std::string> FilesOutsideGit(const fs::path& project);

// Every entry below `dir` (relative path -> bytes of a file, "link to
// <target>" for a link, "folder" for a folder), links not followed.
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

// A child process with `input` waiting on its standard input, whose standard
// output (or, with `readErr`, its standard error) is read line by line; killed
// with SIGKILL and reaped when the object goes.
class LineProcess {
public:
    LineProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                const std::string& input = std::string(), bool readErr = false);
    ~LineProcess();
    LineProcess(const LineProcess&) = delete;
    LineProcess& operator=(const LineProcess&) = delete;
    // True once `count` lines came; false when the output ended or time ran out first.
    bool WaitForLines(size_t count, std::chrono::milliseconds limit);
    void Kill();
    // Waits for the end; the exit code, or 128 + the signal.
    int Wait();
    const std::string& Out() const { return mOut; }  // what was read so far

private:
    bool ReadSome(int timeoutMs);
    pid_t mPid = -1;
    int mOutFd = -1;
    int mStatus = -1;
    std::string mOut;
};

}  // namespace hubsupport
