// The one oracle for "healed": what every harness that interrupts a command
// on a hub (the tool killed, stopped by a signal, cut off by a power loss or
// a full disk, two runs at once; an undo or a salvage cut short) asks once
// the hub has settled. Take a snapshot of the hub before anything runs, let
// the harness do its worst and whatever runs should heal it, then ask what
// each project is now and what is wrong with it.
//
// Nothing here fails a test by itself: every check returns its findings as
// lines, so that a harness trying many states can keep each failed state's
// folder and report them all at once (EXPECT_EQ(problems, {}) where one will
// do).
//
// What holds whatever a project is found as: the folder is there under one
// name (its own, or the recovered ".kv2" name of a beta folder); the original
// "sync.sqlite3", "deleted" and "version" are kept byte for byte under their
// own or their "pre_recovery_" names; `tandrels-hub show` reads the store, so
// "production" names a commit the store holds, and HEAD is "production"; the
// name carries at most one recovery mark; no scratch entry, value file, lock
// or journal is left; `tandrels-hub verify` is clean. Each kind of Found adds
// its own checks (below).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/HubFixture.h"

namespace testsupport {

// A project folder as it was before anything ran on it.
struct ProjectBefore {
    std::string folder;  // its name in the hub
    bool beta = false;   // a ".kv" folder: renamed to ".kv2" once recovered
    std::string name;    // the project name on "production"
    StoreState store;    // the store as `tandrels-hub show` read it
    std::string sync;    // "sync.sqlite3"
    std::optional<std::string> deleted;
    std::optional<std::string> version;
};

struct HubBefore {
    std::vector<ProjectBefore> projects;  // every project folder, in name order
};

// Records `project` (or every sub-folder of `hub`) as it is now; false, with
// the reason in `error`, when one cannot be read (no sync database, a store
// `tandrels-hub show` cannot read).
bool SnapshotProject(const std::filesystem::path& project, ProjectBefore& before, std::string& error);
bool SnapshotHub(const std::filesystem::path& hub, HubBefore& before, std::string& error);

// What a project folder is found to be, from its store and its entries.
enum class Found {
    Missing,        // no folder under its own name nor its recovered one, or both are there
    Unreadable,     // `tandrels-hub show` cannot read its store
    Untouched,      // every original in place, nothing the tool writes, "production" where it was
    ToBeRecovered,  // the sync database live, "production" where it was; it may hold what a run
                    // that stopped wrote ("recovery_info.txt", "pre_recovery_version")
    SetAside,       // the sync database set aside, "production" where it was
    Recovered,      // "production" moved
};
const char* FoundName(Found found);

// What a harness asks of each project.
struct Expectation {
    // The states it may be found in; ToBeRecovered allows Untouched too.
    // By default recovered exactly once: one recovery commit right above the
    // old "production", the name marked once, the sync state and "deleted"
    // set aside, "recovery_info.txt" naming the new name, a beta folder
    // renamed, the "version" written as the answers asked.
    std::vector<Found> allowed = {Found::Recovered};
    // The data-model upgrade was answered yes (a beta folder is always upgraded).
    bool upgrade = true;
    // Entry names (prefixes) that the command under test may leave in a
    // project beyond the recovery's own; anything else no run of the tool
    // makes (a scratch entry, a value file, a lock, a journal, "undone_...")
    // is a finding. Undo keeps what it took back as "undone_..."; another
    // program's lock or scratch file that the tool must leave alone belongs
    // here too.
    std::vector<std::string> mayLeave;
    // Run `tandrels-hub verify` on the store (a harness that checks hundreds
    // of projects may leave it to a sample).
    bool verify = true;

    static Expectation Recovered(bool upgrade = true);
    // Nothing half-done: untouched or recovered (after a graceful stop).
    static Expectation UntouchedOrRecovered(bool upgrade = true);
    // Exactly as before: a run that refused, or never reached it.
    static Expectation Untouched();
    // Not recovered, the sync database live: a run that met a failure and
    // left the project for the next one (perhaps with its info file written).
    static Expectation ToBeRecovered();
    // Any state that a run which ended by itself may leave for the next one.
    static Expectation Consistent(bool upgrade = true);
};

struct ProjectFound {
    Found found = Found::Missing;
    std::filesystem::path folder;       // where it was found (empty when Missing)
    StoreState store;                   // its store now, when readable
    std::vector<std::string> problems;  // one line each, prefixed with the folder's name; empty when as expected
};

// What project `before` of `hub` is now, and every way it is not as `expect` asks.
ProjectFound CheckProject(const std::filesystem::path& hub, const ProjectBefore& before,
                          const Expectation& expect = Expectation());

// Every project of `before` checked, and every entry of `hub` that is neither
// a project of `before` under its old or its recovered name nor allowed by
// `expect.mayLeave`; empty when the hub is healed as asked.
std::vector<std::string> HealProblems(const std::filesystem::path& hub, const HubBefore& before,
                                      const Expectation& expect = Expectation());

// For a test of a project or two: the snapshot, failing the test when it
// cannot be taken; and the check, failing the test (not fatally) with each
// problem, returning what the project was found as. `project` is the folder
// as it was named before (a recovered beta folder is looked for under its
// new name).
ProjectBefore RecordProject(const std::filesystem::path& project);
Found ExpectProject(const std::filesystem::path& project, const ProjectBefore& before,
                    const Expectation& expect = Expectation());

// The pieces, for a harness of another command to combine.
// The originals of `before` under their own or their "pre_recovery_" names
// (a "pre_recovery_version" made where there was no "version" is empty).
std::vector<std::string> OriginalsLost(const std::filesystem::path& project, const ProjectBefore& before);
// Scratch entries, value files, locks, journals and "undone_..." entries
// anywhere below `project`, except those named by `mayLeave`.
std::vector<std::string> Leftovers(const std::filesystem::path& project, const std::vector<std::string>& mayLeave = {});
// `tandrels-hub verify`'s findings; empty when clean.
std::vector<std::string> VerifyProblems(const std::filesystem::path& project);

// Joins problem lines for a failure message, each indented.
std::string Joined(const std::vector<std::string>& lines, const std::string& indent = "  ");

}  // namespace testsupport
