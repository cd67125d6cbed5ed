// What every crash harness shares: the four-project hub they start from, the
// tool they run and how, the one seed and the sample of points they try.
// Whether a hub is healed afterwards is the one oracle's (support/Healed.h).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/Healed.h"

namespace crash {

using testsupport::HubBefore;
using testsupport::Joined;

// Recover all, with the data-model upgrade, so that every kind of write happens.
extern const char* const kAnswers;
extern const char* const kRecoverAllAndUpgrade;  // the same
// Recover all without the upgrade (a beta folder is upgraded all the same).
extern const char* const kRecoverAll;

// Makes the four projects every crash harness starts from in the (empty)
// `hub`: a current project with a "version" and a "deleted" file, a beta with
// "deleted", a beta with a "version", and a plain current project. False,
// with the reason in `error`, when tandrels-hub fails.
bool MakeFourProjectHub(const std::filesystem::path& hub, std::string& error);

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

// Runs the tool to its end on `home`'s hub with `answers`; problems with the
// run itself (exit status, sanitizer reports) are added to `problems`.
testsupport::ProcessResult RunToEnd(const std::filesystem::path& home, std::vector<std::string>& problems,
                                    const std::string& answers = kAnswers);

// The seed of every harness that draws moments at random: TANDRELS_CRASH_SEED
// when set (to repeat a run), else a fixed one. Each harness prints it.
unsigned Seed();

// The indices of the points to try out of `total`: every one when
// TANDRELS_CRASH_POINTS is "all", that many when it is a number, else
// `sample`; spread evenly from the first to the last.
std::vector<size_t> SpreadSample(size_t total, size_t sample);

}  // namespace crash
