// The tool's run from start to end: start-up of the core and storage layers,
// the banner, the three questions, the walk over the hub folder, the summary
// and the wait for Enter.
#pragma once

#include "krocore/config/Config.h"

namespace tandrels {

// Returns every key unchanged; never loads a dictionary.
class NoLocalizer : public krocore::config::Localizer {
public:
    ~NoLocalizer() override;
    krocore::UTF16String GetLocalizedString(const char* key) const override;
    void LoadDictionary(const krocore::UTF16String& folder) override;
};

// The whole tool; returns the process exit status: 0, or after a stop asked
// for by a signal or console event 128 + its number (krocore/process/StopRequest.h).
// With `dryRun`, each project's plan is shown and nothing is changed.
int RunRecoveryTool(bool dryRun = false);

}  // namespace tandrels
