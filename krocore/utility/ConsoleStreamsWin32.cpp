#include "krocore/utility/ConsoleStreams.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>

namespace krocore {
namespace utility {

namespace {

// How many bytes at the end of `text` begin a UTF-8 sequence that is not yet
// complete (0 to 3); they wait for the next write.
size_t IncompleteTail(const std::string& text) {
    const size_t size = text.size();
    for (size_t back = 1; back <= 3 && back <= size; ++back) {
        const unsigned char c = static_cast<unsigned char>(text[size - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const size_t needed = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return needed > back ? back : 0;
    }
    return 0;
}

bool IsConsoleWindow(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

// One standard handle: UTF-16 through WriteConsoleW for a console window, the
// bytes through WriteFile for anything else. Text is held until a flush, and
// a UTF-8 sequence split between writes is held until it is whole.
class ConsoleStreamBuffer : public std::streambuf {
public:
    explicit ConsoleStreamBuffer(DWORD which) : mHandle(::GetStdHandle(which)), mConsole(IsConsoleWindow(mHandle)) {}

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) mPending.push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        mPending.append(text, static_cast<size_t>(count));
        return count;
    }
    int sync() override { return Flush() ? 0 : -1; }

private:
    bool Flush() {
        const size_t ready = mConsole ? mPending.size() - IncompleteTail(mPending) : mPending.size();
        const bool ok = mConsole ? WriteConsoleText(mPending.data(), ready) : WriteBytes(mPending.data(), ready);
        mPending.erase(0, ready);
        return ok;
    }

    bool WriteBytes(const char* bytes, size_t count) {
        while (count > 0) {
            DWORD written = 0;
            if (!::WriteFile(mHandle, bytes, static_cast<DWORD>(count), &written, nullptr) || written == 0) return false;
            bytes += written;
            count -= written;
        }
        return true;
    }

    bool WriteConsoleText(const char* bytes, size_t count) {
        if (count == 0) return true;
        // Ill-formed bytes become U+FFFD, as the console cannot show them anyway.
        const int units = ::MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(count), nullptr, 0);
        if (units <= 0) return false;
        std::wstring text(static_cast<size_t>(units), L'\0');
        ::MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(count), text.data(), units);
        const wchar_t* next = text.data();
        DWORD left = static_cast<DWORD>(text.size());
        while (left > 0) {
            DWORD written = 0;
            if (!::WriteConsoleW(mHandle, next, left, &written, nullptr) || written == 0) return false;
            next += written;
            left -= written;
        }
        return true;
    }

    HANDLE mHandle;
    bool mConsole;
    std::string mPending;
};

// Stands in for a C++ stream's buffer where its handle is a console window.
void RouteToConsole(std::ostream& stream, DWORD which) {
    if (!IsConsoleWindow(::GetStdHandle(which))) return;
    static ConsoleStreamBuffer* sOutput = nullptr;
    static ConsoleStreamBuffer* sError = nullptr;
    ConsoleStreamBuffer*& buffer = which == STD_OUTPUT_HANDLE ? sOutput : sError;
    if (buffer == nullptr) buffer = new ConsoleStreamBuffer(which);  // lives as long as the process
    stream.flush();
    stream.rdbuf(buffer);
}

}  // namespace

std::ostream& ConsoleError() {
    // Other writers of standard error (trace lines) get its bytes unchanged too.
    static const bool sBinary = ::_setmode(::_fileno(stderr), _O_BINARY) != -1;
    (void)sBinary;
    static ConsoleStreamBuffer* sBuffer = new ConsoleStreamBuffer(STD_ERROR_HANDLE);  // lives as long as the process
    static std::ostream* sStream = new std::ostream(sBuffer);
    return *sStream;
}

void WriteConsoleWindowsWide() {
    RouteToConsole(std::cout, STD_OUTPUT_HANDLE);
    RouteToConsole(std::cerr, STD_ERROR_HANDLE);
}

}  // namespace utility
}  // namespace krocore
