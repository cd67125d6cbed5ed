// The support commands' rows of the command table: what ships to users.
#include "support/SupportCommands.h"

#include <filesystem>
#include <iostream>

#include "common/CommandLine.h"
#include "common/HubGuard.h"
#include "krocore/process/StopRequest.h"
#include "salvage/Salvage.h"
#include "support/HubStatus.h"
#include "support/ProgressLine.h"
#include "support/Terminal.h"
#include "support/UndoRecovery.h"
#include "support/VerifyStore.h"

namespace hub {

namespace {

// 0 when no stop was asked for; otherwise says on standard error that
// `command` stopped, and what it left out, and returns the stop's status.
int StoppedAfterSome(const char* command, const char* leftOut) {
    // A command that ran to its end gets 0 here, so its handler can return this function's result
    // directly.
    if (krocore::process::StopStatus() == 0) return 0;
    // Report lines may still sit in the buffer of standard output; flushing first keeps them ahead
    // of this message when both streams reach one terminal.
    std::cout.flush();
    std::cerr << "tandrels-hub: " << command << " stopped by " << krocore::process::StopCause() << "; " << leftOut << "\n";
    return krocore::process::StopStatus();
}

// Arguments are UTF-8 (ProgramArguments), so they name paths through u8path.
std::filesystem::path PathArgument(const ParsedCommand& line, size_t index) {
    // The index must be below the number of paths given: RunStatus tests for an empty list before
    // it calls, and the other commands count on their PROJECT_DIR being there.
    return std::filesystem::u8path(line.paths[index]);
}

int RunStatus(const ParsedCommand& line) {
    const std::filesystem::path hubDir = line.paths.empty() ? DefaultHubFolder() : PathArgument(line, 0);
    // False means there is no hub folder, which ends in status 1 below. True may still stand for a
    // listing that a stop cut short, so the stop is asked about afterwards and its status then
    // takes the place of 0.
    if (PrintHubStatus(hubDir, line.Has("--json"), std::cout))
        return StoppedAfterSome("status", "the folders after the last line were not looked at");
    std::cerr << "tandrels-hub: no hub folder at " << hubDir.u8string() << "\n";
    return 1;
}

int RunVerify(const ParsedCommand& line) {
    const int status = VerifyStore(PathArgument(line, 0), std::cout);
    // VerifyStore returns 0 or 1 for a finished check and otherwise the stop's status, so a value
    // above 1 is a stop still to be explained on standard error.
    return status > 1 ? StoppedAfterSome("verify", "the store was not checked whole") : status;
}

// Takes no hub lock here, unlike RunSalvage, because UndoRecovery takes it before it plans
// anything.
int RunUndo(const ParsedCommand& line) {
    UndoOptions options;
    options.dryRun = line.Has("--dry-run");
    // With neither flag wasBeta stays unset, which differs from false: UndoRecovery then goes by
    // the recovery's record or the folder's files, and refuses where these cannot tell.
    if (line.Has("--was-beta")) options.wasBeta = true;
    if (line.Has("--was-current")) options.wasBeta = false;
    return UndoRecovery(PathArgument(line, 0), options, std::cout, std::cerr);
}

int RunSalvage(const ParsedCommand& line) {
    SalvageOptions options;
    options.dryRun = line.Has("--dry-run");
    // Declared outside the call so that the hub stays held until this function returns, after the
    // report is printed. A dry run takes it too, and a refusal ends the command before
    // SalvageProject is called.
    krocore::filesupport::HubLock hubLock;
    if (!HoldHubOrRefuse(PathArgument(line, 0), "salvage", hubLock, std::cerr)) return 1;
    // Salvage words nothing itself: its progress and its report are shown here.
    ProgressLine progress(std::cout, StandardOutputIsTerminal());
    const SalvageReport report = SalvageProject(
        PathArgument(line, 0), options, [&progress](const char* what, uint64_t done, uint64_t total, const char* unit) {
            // A null name is the signal to take the progress line away; the counts and the unit
            // are then not used.
            if (what)
                progress.Count(what, done, total, unit);
            else
                progress.Clear();
        });
    // A last count may still be on the line, and the report would otherwise start on the same row
    // of a terminal.
    progress.Clear();
    std::cout << report.lines << std::flush;
    // Printed after the report has been flushed, so the two keep their order; an empty problem
    // prints nothing.
    std::cerr << report.problem << std::flush;
    return report.status;
}

}  // namespace

// Each row ends with the handler that runs the command, so the argument names and flags in a row
// must match what that handler reads through line.paths and line.Has.
std::vector<CommandSpec> SupportCommands() {
    return {
        {"status",
         Room::kSupport,
         {"[HUB_DIR]"},
         {{"--json", nullptr, "one JSON object per line: folder, state, name, modified, reason, leftovers"}},
         {},
         {},
         {"one line per sub-folder of the hub (by default the one the recovery tool",
          "uses), in the tool's order: its state, project name, last-modified time",
          "(UTC), and why the tool skips or fails on it; a folder a run is working",
          "on is \"recovery running\", one a cut-short run left is \"interrupted\".",
          "Reads only."},
         RunStatus},
        {"verify",
         Room::kSupport,
         {"PROJECT_DIR"},
         {},
         {},
         {},
         {"checks one store deeply and lists each problem; status 0 when clean,",
          "1 with problems. Reads only."},
         RunVerify},
        {"undo",
         Room::kSupport,
         {"PROJECT_DIR"},
         {{"--dry-run", nullptr, "print the steps, change nothing"},
          {"--was-beta", nullptr, "the \".kv2\" folder was a beta folder: give it its \".kv\" name back"},
          {"--was-current", nullptr, "the \".kv2\" folder was a current folder: keep \".kv2\""}},
         {},
         {{"--was-beta", "--was-current"}},
         {"takes a recovery back, so that the next run of the tool recovers the",
          "folder again; what the recovery wrote is kept under \"undone_\" names.",
          "Refuses while a run of the tool works on the hub, when \"production\" has",
          "moved past the recovery commit, when a name to restore is taken, or",
          "when the folder was never recovered. A",
          "\".kv2\" folder whose \"pre_recovery_version\" is empty was a beta folder",
          "or a current one without a version file: undo does not guess, and",
          "--was-beta or --was-current says which."},
         RunUndo},
        {"salvage",
         Room::kSupport,
         {"PROJECT_DIR"},
         {{"--dry-run", nullptr, "print the plan, change nothing"}},
         {},
         {},
         {"gives a store that SQLite cannot read a new, sound one with every object",
          "that survives, moves production to the newest commit that survived whole",
          "and keeps the damaged file as git/odb.sqlite3.damaged-<UTC time>."},
         RunSalvage},
    };
}

}  // namespace hub
