// Fixtures for the fault tests: the tool's answers. The tool's temporary HOME,
// the lock holder for SQLite databases, the fsck check and the one oracle of
// what state a project is in (Healed.h) come from tests/support.
#pragma once

#include <filesystem>
#include <string>

#include "support/ConsoleTexts.h"
#include "support/Healed.h"
#include "support/HubFixture.h"
#include "support/LockHolder.h"
#include "support/TestSupport.h"
#include "support/ToolHome.h"

namespace faults {

// Recover everything, without and with the data-model upgrade, then Enter.
extern const char* const kRecoverAll;
extern const char* const kRecoverAllAndUpgrade;

}  // namespace faults
