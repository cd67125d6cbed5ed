// The Windows half of the test support: temporary folders under the user's
// temporary folder, and the C library's environment (and time zone).
#include "support/TestSupport.h"

#include <windows.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace testsupport {

namespace {

[[noreturn]] void ThrowLastError(const char* what) {
    throw std::runtime_error(std::string(what) + " failed: error " + std::to_string(::GetLastError()));
}

}  // namespace

TempDir::TempDir() {
    wchar_t base[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
    if (length == 0 || length > MAX_PATH) ThrowLastError("GetTempPathW");
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            std::filesystem::path(base) /
            ("tandrels-test-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount64()) +
             "-" + std::to_string(attempt));
        if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
            mPath = candidate;
            return;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) ThrowLastError("CreateDirectoryW");
    }
    throw std::runtime_error("no free name for a temporary folder");
}

void ScopedEnv::Set(const char* value) {
    // _putenv_s with an empty value removes the variable.
    ::_putenv_s(mName.c_str(), value ? value : "");
    if (mName == "TZ") ::_tzset();
}

}  // namespace testsupport
