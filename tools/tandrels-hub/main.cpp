// tandrels-hub: makes, shows, exports and imports sample project folders and
// hubs on the git storage layer, for tests and by hand; and the support
// commands status, verify, undo and salvage for users' real hubs.
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "Arguments.h"
#include "GitTransfer.h"
#include "HubStatus.h"
#include "ProgramArguments.h"
#include "SampleProject.h"
#include "ShowStore.h"
#include "UndoRecovery.h"
#include "VerifyStore.h"
#include "krostorage/Git.h"
#include "salvage/Salvage.h"

namespace {

// Starts the storage layer for the tool's run and stops it on every path.
struct StorageSession {
    StorageSession() { krostorage::git::Startup(); }
    ~StorageSession() { krostorage::git::Shutdown(); }
    StorageSession(const StorageSession&) = delete;
    StorageSession& operator=(const StorageSession&) = delete;
};

// Arguments are UTF-8 (ProgramArguments), so they name paths through u8path.
std::filesystem::path PathArgument(const hub::CommandLine& line, size_t index) {
    return std::filesystem::u8path(line.paths[index]);
}

// The exit status.
int Run(const hub::CommandLine& line) {
    if (line.command == "status") {
        const std::filesystem::path hubDir = line.paths.empty() ? hub::DefaultHubFolder() : PathArgument(line, 0);
        if (hub::PrintHubStatus(hubDir, line.json, std::cout)) return 0;
        std::cerr << "tandrels-hub: no hub folder at " << hubDir.u8string() << "\n";
        return 1;
    }
    if (line.command == "verify") return hub::VerifyStore(PathArgument(line, 0), std::cout);
    if (line.command == "undo") {
        hub::UndoOptions options;
        options.dryRun = line.dryRun;
        options.wasBeta = line.wasBeta;
        return hub::UndoRecovery(PathArgument(line, 0), options, std::cout, std::cerr);
    }
    if (line.command == "salvage") return hub::SalvageProject(PathArgument(line, 0), {line.dryRun}, std::cout, std::cerr);
    if (line.command == "make") {
        hub::MakeProject(PathArgument(line, 0), line.project);
    } else if (line.command == "make-hub") {
        hub::MakeHub(PathArgument(line, 0), line.projects, line.betaEvery, line.project);
    } else if (line.command == "show") {
        std::cout << hub::ShowStore(PathArgument(line, 0)) << std::flush;
    } else if (line.command == "export-git") {
        hub::ExportGit(PathArgument(line, 0), PathArgument(line, 1));
    } else if (line.command == "import-git") {
        hub::ImportGit(PathArgument(line, 0), PathArgument(line, 1), line.project.sync);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = hub::ProgramArguments(argc, argv);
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
        return Run(line);
    } catch (const std::exception& error) {
        std::cerr << "tandrels-hub: " << error.what() << "\n";
        return 1;
    }
}
