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

// Sets (or, for a null value, unsets) an environment variable while it lives,
// and puts the old value back. For TZ it also makes the C library take the
// new zone.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void Set(const char* value);
    std::string mName;
    std::string mOld;
    bool mHadValue = false;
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

// The lines of `text`, without their "\n".
std::vector<std::string> Lines(const std::string& text);

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

// The built binaries.
const char* RecoveryBinary();
const char* HubBinary();

}  // namespace testsupport
