/*
 * Makes the temporary folder with mkdtemp and changes the environment through setenv and unsetenv.
 * An empty TMPDIR counts as unset.
 */
#include "support/TestSupport.h"

#include <stdlib.h>
#include <time.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace testsupport {

TempDir::TempDir() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tandrels-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error(std::string("mkdtemp failed: ") + strerror(errno));
    mPath = buffer.data();
}

void ScopedEnv::Set(const char* value) {
    if (value)
        setenv(mName.c_str(), value, 1);
    else
        unsetenv(mName.c_str());
    if (mName == "TZ") tzset();
}

}  // namespace testsupport
