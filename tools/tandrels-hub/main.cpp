// tandrels-hub: makes, shows, exports and imports sample project folders and
// hubs on the git storage layer, for tests and by hand.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "Arguments.h"
#include "GitTransfer.h"
#include "SampleProject.h"
#include "ShowStore.h"
#include "krostorage/Git.h"

namespace {

// Starts the storage layer for the tool's run and stops it on every path.
struct StorageSession {
    StorageSession() { krostorage::git::Startup(); }
    ~StorageSession() { krostorage::git::Shutdown(); }
    StorageSession(const StorageSession&) = delete;
    StorageSession& operator=(const StorageSession&) = delete;
};

void Run(const hub::CommandLine& line) {
    if (line.command == "make") {
        hub::MakeProject(line.paths[0], line.project);
    } else if (line.command == "make-hub") {
        hub::MakeHub(line.paths[0], line.projects, line.betaEvery, line.project);
    } else if (line.command == "show") {
        std::cout << hub::ShowStore(line.paths[0]) << std::flush;
    } else if (line.command == "export-git") {
        hub::ExportGit(line.paths[0], line.paths[1]);
    } else if (line.command == "import-git") {
        hub::ImportGit(line.paths[0], line.paths[1], line.project.sync);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << hub::kUsage;
        return 0;
    }
    hub::CommandLine line;
    try {
        line = hub::ParseCommandLine(args);
    } catch (const hub::UsageError& error) {
        std::cerr << "tandrels-hub: " << error.what() << "\n" << hub::kUsage;
        return 2;
    }
    try {
        StorageSession session;
        Run(line);
    } catch (const std::exception& error) {
        std::cerr << "tandrels-hub: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
