/*
 * Runs a program under strace and turns the text record back into structured calls. RunTraced puts
 * the strace command line in front of the program's own arguments, and ReadTrace later parses the
 * file it wrote, so the tracing options and the parser have to agree: -f gives the leading process
 * number, -y the paths in angle brackets and -xx the hex escapes. For each line ReadTrace finds
 * the closing parenthesis, splits the arguments, parses each one and then reads the result. The
 * helpers keep no state between calls; only the ordinals build up, within one ReadTrace run.
 */
#include "crash/SyscallTrace.h"

#include <cctype>
#include <cstdlib>
#include <fstream>

namespace crash {

namespace fs = std::filesystem;

// The pieces join into one comma-separated set for strace's trace= option, so a piece that is
// followed by another must end in a comma or two names would fuse.
const char* const kRecordedCalls =
    "openat,open,creat,close,write,writev,pwrite64,pwritev,pwritev2,lseek,ftruncate,truncate,fallocate,"
    "fsync,fdatasync,sync_file_range,rename,renameat,renameat2,unlink,unlinkat,rmdir,mkdir,mkdirat,link,linkat,"
    "symlink,symlinkat";

const char* StraceProgram() { return TANDRELS_STRACE_PROGRAM; }

std::map<std::string, std::string> TracedEnvironment(std::map<std::string, std::string> env) {
    // Replaces any ASAN_OPTIONS the caller passed rather than adding to it; `env` is a copy, so
    // the caller's map stays as it was.
    env["ASAN_OPTIONS"] = "detect_leaks=0:disable_coredump=1";
    return env;
}

testsupport::ProcessResult RunTraced(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                                     const std::string& input, const std::string& calls, const fs::path& record) {
    // strace cuts strings longer than the -s limit, so 4194304 keeps up to 4 MiB of each written
    // buffer. The "--" ends strace's own options; without it, options in `argv` could be taken for
    // strace's.
    std::vector<std::string> traced{StraceProgram(), "-f", "-qq", "-y", "-xx", "-s", "4194304", "-o", record.string(),
                                    "-e", "trace=" + calls, "--"};
    traced.insert(traced.end(), argv.begin(), argv.end());
    return testsupport::RunProcess(traced, input, TracedEnvironment(env));
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// strace's escapes: \xNN with -xx, and the C ones it may still use.
bool Unescape(const std::string& text, std::string& bytes) {
    // Built apart from `bytes`, so a failed parse leaves the caller's string untouched.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A lone backslash at the end escapes nothing and makes the text invalid.
        if (++i >= text.size()) return false;
        const char c = text[i];
        if (c == 'x' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            // For "\x2f" this is 2 * 16 + 15 = 47, a slash. `i` stands on the 'x', so adding 2
            // leaves it on the last digit and the loop's own step moves past it.
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else if (c == 'n') {
            out += '\n';
        } else if (c == 't') {
            out += '\t';
        } else if (c == 'r') {
            out += '\r';
        } else if (c == 'v') {
            out += '\v';
        } else if (c == 'f') {
            out += '\f';
        } else if (c >= '0' && c <= '7') {
            // Up to three octal digits: "\101" gives 1, 8, then 65, which is 'A'. The inner loop
            // ends one past the last digit, so `i` steps back before the outer loop advances it.
            int value = 0, digits = 0;
            while (digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7') {
                value = value * 8 + (text[i++] - '0');
                ++digits;
            }
            --i;
            out += static_cast<char>(value);
        } else {
            // Any other escaped character stands for itself, which covers the escaped quote and
            // the escaped backslash.
            out += c;
        }
    }
    bytes = out;
    return true;
}

// "5<\x2f...>" or "AT_FDCWD<...>": a descriptor and its path.
bool DescriptorArg(const std::string& text, TraceArg& arg) {
    const size_t open = text.find('<');
    // Empty text has no '<', so the first test returns before back() is reached.
    if (open == std::string::npos || text.back() != '>') return false;
    const std::string head = text.substr(0, open);
    int fd = 0;
    if (head == "AT_FDCWD") {
        fd = -100;
    } else {
        // Without this check "<...>" would pass the digit loop and be read as descriptor 0.
        if (head.empty()) return false;
        for (char c : head)
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        fd = std::atoi(head.c_str());
    }
    std::string path;
    if (!Unescape(text.substr(open + 1, text.size() - open - 2), path)) return false;
    // Set only after everything has parsed, so a false return leaves `arg` as it came.
    arg.fd = fd;
    arg.path = path;
    arg.hasPath = true;
    return true;
}

TraceArg ParseArg(const std::string& text) {
    TraceArg arg;
    arg.text = text;
    if (!text.empty() && text[0] == '"') {
        // With -xx a quote within the data is printed as \x22, so the next plain quote ends the
        // string.
        const size_t close = text.find('"', 1);
        std::string bytes;
        if (close != std::string::npos && Unescape(text.substr(1, close - 1), bytes)) {
            arg.bytes = bytes;
            arg.quoted = true;
        }
        return arg;
    }
    // The return value is not needed: for a plain number or a flag `arg` keeps just its text, with
    // `fd` at -1.
    DescriptorArg(text, arg);
    return arg;
}

// Splits "a, b, {c, d}, "e"" at the commas outside quotes and brackets.
std::vector<std::string> SplitArgs(const std::string& text) {
    std::vector<std::string> parts;
    std::string current;
    int depth = 0;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            current += c;
            // The character after a backslash is copied along with it, so an escaped quote does
            // not end the string.
            if (c == '\\' && i + 1 < text.size()) {
                current += text[++i];
            } else if (c == '"') {
                quoted = false;
            }
            continue;
        }
        if (c == '"') quoted = true;
        if (c == '(' || c == '[' || c == '{' || c == '<') ++depth;
        if (c == ')' || c == ']' || c == '}' || c == '>') --depth;
        // Only a comma at depth 0 separates: 5<\x2f>, "a,b", 0 gives three parts, the second with
        // its comma intact.
        if (c == ',' && depth == 0) {
            parts.push_back(current);
            current.clear();
            if (i + 1 < text.size() && text[i + 1] == ' ') ++i;
            continue;
        }
        current += c;
    }
    // Empty text yields no parts, so a call without arguments gets an empty list.
    if (!current.empty()) parts.push_back(current);
    return parts;
}

// The index of the ')' that closes the call's argument list opened at `from`.
size_t ClosingParen(const std::string& line, size_t from) {
    // `from` must be the index of the opening '(' itself, which brings the depth to 1; the
    // matching ')' brings it back to 0. Parentheses within quotes do not count.
    int depth = 0;
    bool quoted = false;
    for (size_t i = from; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '\\') ++i;
            else if (c == '"') quoted = false;
            continue;
        }
        if (c == '"') quoted = true;
        else if (c == '(') ++depth;
        else if (c == ')' && --depth == 0) return i;
    }
    return std::string::npos;
}

}  // namespace

bool ReadTrace(const fs::path& record, std::vector<TracedCall>& calls, std::string& error) {
    std::ifstream in(record, std::ios::binary);
    if (!in) {
        error = "cannot read " + record.string();
        return false;
    }
    // Calls gather here and reach `calls` only once the whole record has parsed.
    std::vector<TracedCall> read;
    std::map<std::pair<int, std::string>, int> ordinals;
    std::string line;
    while (std::getline(in, line)) {
        // Signals, exits and calls split across threads carry no whole call.
        if (line.find("+++ ") != std::string::npos || line.find("--- ") != std::string::npos ||
            line.find("<unfinished ...>") != std::string::npos || line.find("<... ") != std::string::npos)
            continue;
        TracedCall call;
        size_t at = 0;
        while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
        // A line without a leading number gets pid 0.
        call.pid = std::atoi(line.substr(0, at).c_str());
        while (at < line.size() && line[at] == ' ') ++at;
        const size_t paren = line.find('(', at);
        // A failed search hands npos on to the next step, so the one check below covers a missing
        // '(', ')' or " = ".
        const size_t close = paren == std::string::npos ? paren : ClosingParen(line, paren);
        // Searching from the closing parenthesis keeps an " = " among the arguments from being
        // taken for the result.
        const size_t equals = close == std::string::npos ? close : line.find(" = ", close);
        if (equals == std::string::npos) {
            error = "not a call: " + line.substr(0, 300);
            return false;
        }
        call.name = line.substr(at, paren - at);
        for (const std::string& part : SplitArgs(line.substr(paren + 1, close - paren - 1)))
            call.args.push_back(ParseArg(part));
        std::string result = line.substr(equals + 3);
        // Parsing stops at the first character that is not part of the number: "5<...>" gives 5
        // and "-1 ENOENT (...)" gives -1.
        call.result = std::strtoll(result.c_str(), nullptr, 0);
        const size_t lt = result.find('<');
        if (call.result >= 0 && lt != std::string::npos) {
            TraceArg returned;
            // Cut just after the '>', because DescriptorArg accepts only text that ends with one.
            if (DescriptorArg(result.substr(0, result.find('>', lt) + 1), returned)) call.resultPath = returned.path;
        }
        // Counted per process and call name: a new key starts at 0, so the first call gets 1. The
        // number can serve as strace's when= value for injecting a signal at that call.
        call.ordinal = ++ordinals[{call.pid, call.name}];
        read.push_back(std::move(call));
    }
    calls = std::move(read);
    return true;
}

}  // namespace crash
