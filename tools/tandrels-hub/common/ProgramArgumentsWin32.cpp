#include "ProgramArguments.h"

#include <windows.h>

#include <shellapi.h>

namespace hub {

namespace {

std::string ToUTF8(const wchar_t* text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return std::string();
    std::string out(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<size_t>(size - 1));  // without the terminating zero
    return out;
}

}  // namespace

// The narrow argv holds the arguments in the ANSI code page, which loses any
// character outside it; the UTF-16 command line has them all.
std::vector<std::string> ProgramArguments(int /*argc*/, char** /*argv*/) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    if (!wide) return args;
    for (int i = 1; i < count; ++i) args.push_back(ToUTF8(wide[i]));
    ::LocalFree(wide);
    return args;
}

}  // namespace hub
