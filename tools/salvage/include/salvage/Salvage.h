// `tandrels-hub salvage`: a project whose object database SQLite can no
// longer read gets a new, sound one holding every object row that survives.
// The damaged file is read only through a private copy and is kept, renamed
// aside; "production" moves to the newest commit that survived whole; the
// commits whose parents were lost are listed in git/shallow. Salvage prints
// nothing and takes no stream: it returns its report, and the support room
// shows it (and its progress).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace hub {

struct SalvageOptions {
    bool dryRun = false;  // the plan only; nothing in the project changes
};

// "<what>: <done> of <total> <unit>" as a step goes on; `what` null: the steps
// are over, before the report is shown.
using SalvageProgress = std::function<void(const char* what, uint64_t done, uint64_t total, const char* unit)>;

struct SalvageReport {
    // 0 salvaged (or nothing to salvage), 1 refused or failed, with nothing
    // changed unless `problem` says otherwise; 128 + n after a stop.
    int status = 0;
    std::string lines;    // what it read, kept and moved (or would), a line each
    std::string problem;  // the refusal, failure or stop, a line; empty when none
};

SalvageReport SalvageProject(const std::filesystem::path& projectDir, const SalvageOptions& options,
                             const SalvageProgress& progress);

}  // namespace hub
