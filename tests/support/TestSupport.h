// Shared test fixtures: a temporary folder kept (and its path printed) when the
// test fails, and a runner for the real binaries with piped standard input.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under $TMPDIR (or /tmp). Removed when the object goes if the
// current test passed; otherwise kept and its path printed.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return mPath; }

private:
    std::filesystem::path mPath;
};

struct ProcessResult {
    int exitStatus = -1;  // the exit code; 128 + signal when killed by a signal
    std::string out;
    std::string err;
};

// Runs `argv` (argv[0] is the program path) with `input` on its standard input.
// `env` entries are set (an empty value unsets) on top of this process's environment.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input = std::string(),
                         const std::map<std::string, std::string>& env = {});

// True when the entry exists, a dangling symbolic link included.
bool Exists(const std::filesystem::path& path);

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

// The built binaries.
const char* RecoveryBinary();
const char* HubBinary();

}  // namespace testsupport
