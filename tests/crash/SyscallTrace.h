// The tool's system calls as strace records them: runs a program under
// `strace -f -y -xx` (every string and every descriptor's path in \x form, so
// that any byte survives) and reads the record back as one call per line.
// Both the kill-point sweep (which calls to kill the tool before) and the
// power-loss model (what each call did to the files) start from it.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace crash {

// One argument as strace shows it: `text` as printed; for a descriptor with
// -y, its number (`fd`, -1 when none; AT_FDCWD is -100) and `path`; for a
// quoted string, its bytes in `bytes` (`quoted` true).
struct TraceArg {
    std::string text;
    int fd = -1;
    std::string path;
    bool hasPath = false;
    std::string bytes;
    bool quoted = false;
};

struct TracedCall {
    int pid = 0;
    std::string name;
    std::vector<TraceArg> args;
    long long result = -1;     // the return value; -1 for an error
    std::string resultPath;    // the path of a returned descriptor (openat)
    int ordinal = 0;           // 1 for the first call of this name in this process, and so on
};

// The strace program the build found.
const char* StraceProgram();

// The system calls strace records for both harnesses: every call that can
// change a file or a folder, the syncs, and the calls that move a file offset.
extern const char* const kRecordedCalls;

// Runs `argv` under strace, recording `calls` (an -e trace= set) into
// `record`, with `env` and `input` as for RunProcess. The sanitizers' leak
// check cannot run under ptrace, so it is switched off for the child.
testsupport::ProcessResult RunTraced(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                                     const std::string& input, const std::string& calls,
                                     const std::filesystem::path& record);

// Every complete call in the record, in order; false (and `calls` untouched)
// when the file cannot be read or a line is not understood, with the line in
// `error`.
bool ReadTrace(const std::filesystem::path& record, std::vector<TracedCall>& calls, std::string& error);

// The environment a child needs under strace: the leak check off (it cannot
// run under ptrace) and no core files of killed runs.
std::map<std::string, std::string> TracedEnvironment(std::map<std::string, std::string> env);

}  // namespace crash
