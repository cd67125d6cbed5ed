#include <windows.h>
#include <sddl.h>

#include <string>

#include "krocore/filesupport/ScratchFolder.h"

namespace krocore {
namespace filesupport {

namespace {

// The current user's SID as text ("S-1-5-21-..."); empty when it cannot be read.
std::wstring CurrentUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::wstring();
    DWORD bytes = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &bytes);
    std::wstring text;
    std::string buffer(bytes, '\0');
    if (bytes && GetTokenInformation(token, TokenUser, &buffer[0], bytes, &bytes)) {
        LPWSTR sid = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(&buffer[0])->User.Sid, &sid)) {
            text = sid;
            LocalFree(sid);
        }
    }
    CloseHandle(token);
    return text;
}

}  // namespace

bool MakeOwnerOnlyFolder(const std::filesystem::path& path, std::error_code& ec) {
    ec.clear();
    const std::wstring sid = CurrentUserSid();
    if (sid.empty()) {
        ec.assign(static_cast<int>(GetLastError()), std::system_category());
        return false;
    }
    // A protected list (nothing inherited from the temporary folder) with one
    // entry: the user, full control, passed on to what is made inside.
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + sid + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
        ec.assign(static_cast<int>(GetLastError()), std::system_category());
        return false;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const BOOL made = CreateDirectoryW(path.c_str(), &attributes);
    const DWORD error = made ? 0 : GetLastError();
    LocalFree(descriptor);
    if (made) return true;
    if (error != ERROR_ALREADY_EXISTS) ec.assign(static_cast<int>(error), std::system_category());
    return false;
}

}  // namespace filesupport
}  // namespace krocore
