/*
 * Decides which recorded calls count as changes below a root, and runs a command that strace kills
 * just before one of them. PathsOf turns a call's arguments into absolute paths, and ChangesBelow,
 * Described and FirstRenameTo all judge a call by that list. RunKilledBefore then picks the call
 * by name and ordinal alone, so the new run must make its calls in the same order as the recorded
 * one.
 */
#include "crash/MutatingCalls.h"

#include <set>

namespace crash {

namespace fs = std::filesystem;

const char* const kKillableCalls =
    "openat,creat,write,writev,pwrite64,pwritev,fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat,rmdir,"
    "mkdir,mkdirat,ftruncate,truncate,fallocate,link,linkat,symlink,symlinkat";

namespace {

// The slash check keeps "/t/hub2/x" from passing as below "/t/hub"; the root itself is not below
// itself.
bool Below(const std::string& path, const std::string& root) {
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

bool Killable(const std::string& name) {
    static const std::set<std::string> names = [] {
        std::set<std::string> set;
        std::string all = kKillableCalls, item;
        // The added comma ends the last name, which would otherwise never be inserted.
        for (char c : all + ",") {
            if (c == ',') {
                set.insert(item);
                item.clear();
            } else {
                item += c;
            }
        }
        return set;
    }();
    return names.count(name) > 0;
}

}  // namespace

std::vector<std::string> PathsOf(const TracedCall& call) {
    std::vector<std::string> paths;
    std::string folder;  // the folder a relative path argument is taken against
    // A write's quoted argument is its data, not a path.
    const bool data = call.name.find("write") != std::string::npos;
    // A descriptor argument sets the folder for the names after it: openat(7</h/git>, "x")
    // returning 8</h/git/x> gives /h/git, then /h/git/x twice. A negative descriptor, the working
    // folder's marker, serves only as that base and is not listed.
    for (const TraceArg& arg : call.args) {
        if (arg.hasPath) {
            folder = arg.path;
            if (arg.fd >= 0) paths.push_back(arg.path);
        } else if (!data && arg.quoted && !arg.bytes.empty()) {
            if (arg.bytes[0] == '/') paths.push_back(arg.bytes);
            else if (!folder.empty()) paths.push_back(folder + "/" + arg.bytes);
        }
    }
    if (!call.resultPath.empty()) paths.push_back(call.resultPath);
    return paths;
}

bool ChangesBelow(const TracedCall& call, const fs::path& root) {
    if (!Killable(call.name)) return false;
    if (call.name == "openat" && call.args.size() >= 3) {
        const std::string& flags = call.args[2].text;
        if (flags.find("O_WRONLY") == std::string::npos && flags.find("O_RDWR") == std::string::npos &&
            flags.find("O_CREAT") == std::string::npos && flags.find("O_TRUNC") == std::string::npos)
            return false;
    }
    const std::string rootText = root.string();
    // One path below the root is enough, so a rename into or out of it counts too.
    for (const std::string& path : PathsOf(call))
        if (Below(path, rootText)) return true;
    return false;
}

std::string Described(const TracedCall& call, const fs::path& root) {
    std::string text = call.name + " #" + std::to_string(call.ordinal) + " (";
    const std::string rootText = root.string() + "/";
    bool first = true;
    for (std::string path : PathsOf(call)) {
        if (path.compare(0, rootText.size(), rootText) == 0) path = path.substr(rootText.size());
        text += (first ? "" : ", ") + path;
        first = false;
    }
    return text + ")";
}

const TracedCall* FirstRenameTo(const std::vector<TracedCall>& calls, const fs::path& root, const std::string& tail) {
    for (const TracedCall& call : calls) {
        // The prefix test takes rename, renameat and renameat2 alike.
        if (call.name.rfind("rename", 0) != 0 || !ChangesBelow(call, root)) continue;
        const auto paths = PathsOf(call);
        if (paths.size() < 2) continue;
        const std::string& to = paths[1];
        if (to.size() >= tail.size() && to.compare(to.size() - tail.size(), tail.size(), tail) == 0) return &call;
    }
    return nullptr;
}

testsupport::ProcessResult RunKilledBefore(const TracedCall& point, const std::vector<std::string>& argv,
                                           const std::map<std::string, std::string>& env, const std::string& input) {
    // Tracing only the point's own call name keeps the run quick, and the trace itself is thrown
    // away. The "--" ends strace's own options, so those in `argv` reach the tool.
    std::vector<std::string> killed{StraceProgram(), "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + point.name, "-e",
                                    "inject=" + point.name + ":signal=SIGKILL:when=" + std::to_string(point.ordinal),
                                    "--"};
    killed.insert(killed.end(), argv.begin(), argv.end());
    return testsupport::RunProcess(killed, input, TracedEnvironment(env), std::chrono::minutes(2));
}

}  // namespace crash
