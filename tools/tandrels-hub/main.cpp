// tandrels-hub: the support commands for a user's real hub (status, verify,
// undo, salvage) and the sample-hub commands for tests and demos, dispatched
// from the one table of commands.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "dispatch/Dispatch.h"
#include "common/ProgramArguments.h"
#include "krocore/process/StopRequest.h"
#include "krocore/utility/ConsoleStreams.h"
#include "krostorage/Git.h"

namespace {

// Starts the storage layer for the tool's run and stops it on every path.
struct StorageSession {
    StorageSession() { krostorage::git::Startup(); }
    ~StorageSession() { krostorage::git::Shutdown(); }
    StorageSession(const StorageSession&) = delete;
    StorageSession& operator=(const StorageSession&) = delete;
};

}  // namespace

int main(int argc, char** argv) {
    // A console window shows names as the recovery tool's dialog does (UTF-16
    // on Windows); pipes and files get the bytes.
    krocore::utility::WriteConsoleWindowsWide();
    const std::vector<std::string> args = hub::ProgramArguments(argc, argv);
    hub::ParsedCommand line;
    hub::Request request;
    try {
        request = hub::ParseCommandLine(args, line);
    } catch (const hub::UsageError& error) {
        std::cerr << "tandrels-hub: " << error.what() << "\n"
                  << (error.command ? hub::CommandUsage(*error.command) : hub::ToolUsage());
        return 2;
    }
    switch (request) {
        // A text that could not be written (a full disk, a closed pipe) is no success.
        case hub::Request::kToolHelp: std::cout << hub::ToolUsage() << std::flush; return std::cout ? 0 : 1;
        case hub::Request::kCommandHelp:
            std::cout << hub::CommandUsage(*line.command) << std::flush;
            return std::cout ? 0 : 1;
        case hub::Request::kVersion: std::cout << hub::VersionText() << "\n" << std::flush; return std::cout ? 0 : 1;
        case hub::Request::kRun: break;
    }
    // The support commands stop as the recovery tool does: the handlers only
    // note a Ctrl+C, SIGTERM, SIGHUP or console event, and each command looks
    // at it where stopping is safe (status and verify between folders and
    // objects, undo before each step, salvage before it changes the store),
    // then ends with 128 + the signal. The sample commands, for tests and
    // demos, keep the default: they end at once.
    if (line.command->room == hub::Room::kSupport) krocore::process::InstallStopHandlers();
    try {
        StorageSession session;
        return line.command->run(line);
    } catch (const hub::UsageError& error) {  // an option's value, checked by the command
        std::cerr << "tandrels-hub: " << error.what() << "\n" << hub::CommandUsage(*line.command);
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "tandrels-hub: " << error.what() << "\n";
        return 1;
    }
}
