// The parts of the test support that are the same on every platform; making
// the temporary folder and setting the environment are in TestSupportPosix.cpp
// and TestSupportWin32.cpp.
#include "support/TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace testsupport {

TempDir::~TempDir() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    // The test info is null when no test is running, hence the checks before it is asked for its
    // result.
    bool failed = testing::Test::HasFailure() || (info && info->result() && info->result()->Failed());
    if (failed) {
        std::cerr << "Keeping temporary folder of failed test: " << mPath << std::endl;
        return;
    }
    // Errors go into a code that is then dropped: an exception leaving a destructor would end the
    // program.
    std::error_code ec;
    // Read-only folders made by a test must not block the clean-up.
    for (auto it = std::filesystem::recursive_directory_iterator(mPath, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Rights are added before the iterator advances, so it can then descend into a folder that
        // was closed. With nofollow a symbolic link never changes the mode of a target outside the
        // folder.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow, ec);
    }
    // The loop visits only what lies below the folder, so the folder itself needs its own call.
    std::filesystem::permissions(mPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(mPath, ec);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : mName(name) {
    const char* old = getenv(name);
    // Tells an unset variable from an empty one, which mOld alone could not.
    mHadValue = old != nullptr;
    // Copied before Set, because changing the environment may invalidate the pointer from getenv.
    if (old) mOld = old;
    Set(value);
}

ScopedEnv::~ScopedEnv() { Set(mHadValue ? mOld.c_str() : nullptr); }

bool Exists(const std::filesystem::path& path) {
    // symlink_status looks at the link itself; following it would report a dangling link as
    // missing.
    return std::filesystem::exists(std::filesystem::symlink_status(path));
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // "a\nb" and "a\nb\n" both give two lines, empty lines in between are kept, and empty text
    // gives none.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string ReadFileBytes(const std::filesystem::path& path) {
    // Binary mode keeps line ends as they are on Windows too.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path.string());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const char* RecoveryBinary() { return TANDRELS_RECOVERY_BIN; }
const char* HubBinary() { return TANDRELS_HUB_BIN; }
const char* GitProgram() { return TANDRELS_GIT_PROGRAM; }
const char* Sqlite3Program() { return TANDRELS_SQLITE3_PROGRAM; }

}  // namespace testsupport
