// The hubs the crash harnesses interrupt, what they held before, and the one
// check every harness ends with: is the hub healed? A healed hub has every
// project recovered exactly once (one recovery commit on "production" above
// what it named before), the original sync database, "deleted" and "version"
// byte for byte under their "pre_recovery_" names, every beta folder renamed,
// no scratch entry and no lock anywhere, and `tandrels-hub verify` clean.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace crash {

// Recover all, with the data-model upgrade, so that every kind of write happens.
extern const char* const kAnswers;

struct ProjectBefore {
    std::string folder;  // its name in the hub before any run
    bool beta = false;   // ".kv": renamed to ".kv2" once recovered
    std::string name;    // the project name on "production"
    std::string production;
    std::string sync;
    std::optional<std::string> deleted;
    std::optional<std::string> version;
};

struct HubBefore {
    std::vector<ProjectBefore> projects;
};

// Makes the four projects every crash harness starts from in the (empty)
// `hub`: a current project with a "version" and a "deleted" file, a beta with
// "deleted", a beta with a "version", and a plain current project. False,
// with the reason in `error`, when tandrels-hub fails.
bool MakeFourProjectHub(const std::filesystem::path& hub, std::string& error);

// Records every project folder of `hub` as it is now; false with `error` when
// one cannot be read.
bool RecordHub(const std::filesystem::path& hub, HubBefore& before, std::string& error);

// Every way in which `hub` is not healed, one line each; empty when healed.
std::vector<std::string> HealProblems(const std::filesystem::path& hub, const HubBefore& before);

// Whether any project of `hub` is half-done: set aside or partly written but
// not recovered, or recovered with its folder not yet renamed, or holding a
// scratch entry or a lock. One line each.
std::vector<std::string> HalfDone(const std::filesystem::path& hub, const HubBefore& before);

// Copies a folder tree exactly: files with their bytes and modes, links as links.
void CopyTree(const std::filesystem::path& from, const std::filesystem::path& to);

// The recovery tool the harnesses run: TANDRELS_CRASH_TOOL when set (the
// sweeps under bench/crash run a Release build, or one of another commit),
// else the one built with the tests.
std::string ToolUnderTest();

// The tool's environment for a home folder: HOME set, XDG_DOCUMENTS_DIR
// unset, TZ=UTC.
std::map<std::string, std::string> ToolEnvironment(const std::filesystem::path& home);

// The hub folder below a home folder.
std::filesystem::path HubOf(const std::filesystem::path& home);

// Runs the tool to its end on `home`'s hub with kAnswers; problems with the
// run itself (exit status, sanitizer reports) are added to `problems`.
testsupport::ProcessResult RunToEnd(const std::filesystem::path& home, std::vector<std::string>& problems);

// Joins problem lines for a failure message.
std::string Joined(const std::vector<std::string>& lines, const std::string& indent = "  ");

// The indices of the points to try out of `total`: every one when
// TANDRELS_CRASH_POINTS is "all", that many when it is a number, else
// `sample`; spread evenly from the first to the last.
std::vector<size_t> SpreadSample(size_t total, size_t sample);

}  // namespace crash
