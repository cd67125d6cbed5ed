#include "krocore/filesupport/CommonDirs.h"

// windows.h comes first: the shell's headers need its definitions.
#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

namespace krocore {
namespace filesupport {
namespace commondirs {

namespace {

// Owns a text that the shell allocated.
struct ShellText {
    PWSTR text = nullptr;
    ~ShellText() { ::CoTaskMemFree(text); }
};

}  // namespace

// The user's own Documents folder, where the applications keep their hub (it
// may be redirected, to OneDrive for example; the shell knows where).
Dir KROSharedDocumentsDir() {
    ShellText path;
    if (FAILED(::SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DONT_VERIFY, nullptr, &path.text)) || !path.text)
        return Dir();
    return Dir(std::filesystem::path(path.text));
}

}  // namespace commondirs
}  // namespace filesupport
}  // namespace krocore
