// The Windows half of the test support: temporary folders under the user's
// temporary folder, the C library's environment (and time zone), and child
// processes through CreateProcessW with three pipes.
#include "support/TestSupport.h"

#include <windows.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {

std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

[[noreturn]] void ThrowLastError(const char* what) {
    throw std::runtime_error(std::string(what) + " failed: error " + std::to_string(::GetLastError()));
}

// One argument as CommandLineToArgvW and the C runtime read it back.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');  // before the closing quote
    line += L'"';
}

// This process's environment with `changes` applied, as a CreateProcessW block.
std::wstring EnvironmentBlock(const std::map<std::string, std::string>& changes) {
    std::map<std::wstring, std::wstring> entries;
    wchar_t* block = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = block; entry && *entry; entry += wcslen(entry) + 1) {
        const std::wstring text(entry);
        const size_t equals = text.find(L'=', 1);  // "=C:=C:\..." entries start with "="
        if (equals != std::wstring::npos) entries[text.substr(0, equals)] = text.substr(equals + 1);
    }
    ::FreeEnvironmentStringsW(block);
    for (const auto& [key, value] : changes) {
        if (value.empty())
            entries.erase(Wide(key));
        else
            entries[Wide(key)] = Wide(value);
    }
    std::wstring out;
    for (const auto& [key, value] : entries) out += key + L'=' + value + L'\0';
    out += L'\0';
    return out;
}

// Owns one handle.
struct Handle {
    HANDLE h = nullptr;
    ~Handle() { Close(); }
    void Close() {
        if (h && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
        h = nullptr;
    }
};

// A pipe whose end `childEnd` (0 read, 1 write) the child inherits.
void MakePipe(Handle& read, Handle& write, int childEnd) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!::CreatePipe(&read.h, &write.h, &inherit, 0)) ThrowLastError("CreatePipe");
    ::SetHandleInformation(childEnd == 0 ? write.h : read.h, HANDLE_FLAG_INHERIT, 0);
}

void ReadAll(HANDLE from, std::string& into) {
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0) into.append(buffer, got);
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

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input,
                         const std::map<std::string, std::string>& env) {
    Handle inRead, inWrite, outRead, outWrite, errRead, errWrite;
    MakePipe(inRead, inWrite, 0);
    MakePipe(outRead, outWrite, 1);
    MakePipe(errRead, errWrite, 1);

    std::wstring commandLine;
    for (const std::string& arg : argv) AppendQuoted(commandLine, Wide(arg));
    std::wstring environment = EnvironmentBlock(env);
    const std::wstring program = Wide(argv.at(0));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead.h;
    startup.hStdOutput = outWrite.h;
    startup.hStdError = errWrite.h;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                          environment.data(), nullptr, &startup, &process))
        ThrowLastError("CreateProcessW");
    Handle processHandle{process.hProcess}, threadHandle{process.hThread};
    // Only the child holds its ends now, so the pipes end when it does.
    inRead.Close();
    outWrite.Close();
    errWrite.Close();

    ProcessResult result;
    std::thread outReader([&] { ReadAll(outRead.h, result.out); });
    std::thread errReader([&] { ReadAll(errRead.h, result.err); });
    size_t written = 0;
    while (written < input.size()) {
        DWORD put = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(input.size() - written, 65536));
        if (!::WriteFile(inWrite.h, input.data() + written, chunk, &put, nullptr) || put == 0) break;
        written += put;
    }
    inWrite.Close();
    outReader.join();
    errReader.join();
    ::WaitForSingleObject(processHandle.h, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(processHandle.h, &code);
    result.exitStatus = static_cast<int>(code);
    return result;
}

}  // namespace testsupport
