// Shared test fixtures: a temporary folder kept (and its path printed) when the
// test fails, a scoped environment variable, file helpers, and the programs the
// tests run (the child processes themselves are in ChildProcess.h).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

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

// True when the entry exists, a dangling symbolic link included.
bool Exists(const std::filesystem::path& path);

// The lines of `text`, without their "\n".
std::vector<std::string> Lines(const std::string& text);

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

// The built binaries, and the git and sqlite3 programs the build found.
const char* RecoveryBinary();
const char* HubBinary();
const char* GitProgram();
const char* Sqlite3Program();

}  // namespace testsupport
