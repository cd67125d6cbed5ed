// `tandrels-hub salvage`: a project whose object database SQLite can no
// longer read gets a new, sound one holding every object row that survives.
// The damaged file is read only through a private copy and is kept, renamed
// aside; "production" moves to the newest commit that survived whole; the
// commits whose parents were lost are listed in git/shallow.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

namespace hub {

struct SalvageOptions {
    bool dryRun = false;  // print the plan only; nothing in the project changes
};

// Prints what it read, kept and moved on `out`, refusals and failures on
// `err`. The exit status: 0 salvaged (or nothing to salvage), 1 refused or
// failed, with nothing changed unless the message says otherwise.
int SalvageProject(const std::filesystem::path& projectDir, const SalvageOptions& options, std::ostream& out,
                   std::ostream& err);

}  // namespace hub
