// The Windows half of ChildProcess: CreateProcessW with three pipes, a thread
// that feeds standard input and one that reads each output, so that a child
// never blocks on a full pipe while the test waits.
#include "support/ChildProcess.h"

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace testsupport {

using Clock = std::chrono::steady_clock;

namespace {

// The status a POSIX child killed with SIGKILL has, for the same meaning.
constexpr DWORD kKilledStatus = 128 + 9;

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
    Handle() = default;
    explicit Handle(HANDLE handle) : h(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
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

}  // namespace

struct ChildProcess::Platform {
    Handle process;
    Handle in;
    std::thread writer;
    std::thread outReader;
    std::thread errReader;
    std::mutex mutex;
    std::condition_variable changed;
    std::string out, err;  // what the readers took so far
    int openOutputs = 0;
    bool reaped = false;
    DWORD status = 0;

    void Read(HANDLE from, std::string& into) {
        char buffer[65536];
        DWORD got = 0;
        while (::ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            std::lock_guard<std::mutex> lock(mutex);
            into.append(buffer, got);
            changed.notify_all();
        }
        std::lock_guard<std::mutex> lock(mutex);
        --openOutputs;
        changed.notify_all();
    }

    // Hands what the readers took to the caller's strings.
    void Collect(std::string& outText, std::string& errText) {
        std::lock_guard<std::mutex> lock(mutex);
        outText = out;
        errText = err;
    }

    void Join() {
        if (writer.joinable()) writer.join();
        if (outReader.joinable()) outReader.join();
        if (errReader.joinable()) errReader.join();
    }

    bool Reap(DWORD waitMs) {
        if (reaped) return true;
        if (::WaitForSingleObject(process.h, waitMs) != WAIT_OBJECT_0) return false;
        ::GetExitCodeProcess(process.h, &status);
        reaped = true;
        return true;
    }
};

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                           const std::string& input, bool keepInputOpen)
    : mPlatform(new Platform) {
    if (argv.empty()) throw std::invalid_argument("ChildProcess: no program");
    Platform& p = *mPlatform;
    Handle inRead, outRead, outWrite, errRead, errWrite;
    MakePipe(inRead, p.in, 0);
    MakePipe(outRead, outWrite, 1);
    MakePipe(errRead, errWrite, 1);

    std::wstring commandLine;
    for (const std::string& arg : argv) AppendQuoted(commandLine, Wide(arg));
    std::wstring environment = EnvironmentBlock(env);
    const std::wstring program = Wide(argv[0]);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead.h;
    startup.hStdOutput = outWrite.h;
    startup.hStdError = errWrite.h;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                          environment.data(), nullptr, &startup, &info)) {
        // As on POSIX, a program that cannot be run ends with status 127.
        p.reaped = true;
        p.status = 127;
        p.in.Close();
        mErr = "ChildProcess: cannot run " + argv[0] + "\n";
        return;
    }
    p.process.h = info.hProcess;
    ::CloseHandle(info.hThread);
    // Only the child holds its ends now, so the pipes end when it does.
    inRead.Close();
    outWrite.Close();
    errWrite.Close();

    p.openOutputs = 2;
    HANDLE outHandle = outRead.h, errHandle = errRead.h;
    outRead.h = errRead.h = nullptr;  // the readers close them
    p.outReader = std::thread([&p, outHandle] {
        p.Read(outHandle, p.out);
        ::CloseHandle(outHandle);
    });
    p.errReader = std::thread([&p, errHandle] {
        p.Read(errHandle, p.err);
        ::CloseHandle(errHandle);
    });
    p.writer = std::thread([&p, input, keepInputOpen] {
        size_t written = 0;
        while (written < input.size()) {
            DWORD put = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(input.size() - written, 65536));
            if (!::WriteFile(p.in.h, input.data() + written, chunk, &put, nullptr) || put == 0) break;
            written += put;
        }
        if (!keepInputOpen) p.in.Close();
    });
}

ChildProcess::~ChildProcess() {
    Kill();
    mPlatform->Join();
}

bool ChildProcess::WaitFor(Stream stream, const std::string& text, std::chrono::milliseconds limit) {
    Platform& p = *mPlatform;
    std::unique_lock<std::mutex> lock(p.mutex);
    const std::string& seen = stream == Stream::kOut ? p.out : p.err;
    const bool found = p.changed.wait_until(lock, Clock::now() + limit, [&] {
        return seen.find(text) != std::string::npos || p.openOutputs == 0;
    });
    mOut = p.out;
    mErr = p.err;
    return found && seen.find(text) != std::string::npos;
}

bool ChildProcess::Wait(std::chrono::milliseconds limit) {
    Platform& p = *mPlatform;
    if (p.reaped && p.openOutputs == 0) return true;
    if (p.writer.joinable()) p.writer.join();
    p.in.Close();
    {
        std::unique_lock<std::mutex> lock(p.mutex);
        if (!p.changed.wait_until(lock, Clock::now() + limit, [&] { return p.openOutputs == 0; })) {
            mOut = p.out;
            mErr = p.err;
            return false;
        }
    }
    p.Join();
    p.Collect(mOut, mErr);
    return p.Reap(INFINITE);
}

bool ChildProcess::Signal(int /*signal*/) { return false; }

bool ChildProcess::Kill() {
    Platform& p = *mPlatform;
    if (p.reaped) return false;
    const bool ended = !p.Reap(0) && ::TerminateProcess(p.process.h, kKilledStatus);
    p.Reap(INFINITE);
    // The child's ends are gone with it, so the readers finish.
    p.Join();
    p.in.Close();
    p.Collect(mOut, mErr);
    return ended;
}

bool ChildProcess::Running() const { return !mPlatform->Reap(0); }

int ChildProcess::ExitStatus() const {
    const Platform& p = *mPlatform;
    return p.reaped ? static_cast<int>(p.status) : -1;
}

}  // namespace testsupport
