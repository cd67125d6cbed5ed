// tandrels-hold-files FOLDER HOLD_MS RELEASE_MS: a stand-in for a virus
// scanner, the search indexer or a sync client. Again and again, until it is
// ended, it opens every file below FOLDER for reading without delete sharing
// (so that no one may rename or remove them meanwhile), keeps them open for
// HOLD_MS, closes them and waits RELEASE_MS. After each round it prints
// "held N files" on standard output, for the test that runs it.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

void OpenEvery(const std::wstring& folder, std::vector<HANDLE>& held) {
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            OpenEvery(path, held);
            continue;
        }
        const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) held.push_back(file);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tandrels-hold-files FOLDER HOLD_MS RELEASE_MS\n");
        return 2;
    }
    const std::wstring folder = argv[1];
    const DWORD hold = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
    const DWORD release = static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10));
    for (;;) {
        std::vector<HANDLE> held;
        OpenEvery(folder, held);
        ::Sleep(hold);
        for (HANDLE file : held) ::CloseHandle(file);
        std::printf("held %lu files\n", static_cast<unsigned long>(held.size()));
        std::fflush(stdout);
        ::Sleep(release);
    }
}
