/*
 * Supplies the tool's scripted input, one answer per line.
 */
#include "faults/FaultFixtures.h"

namespace faults {

const char* const kRecoverAll = "no\nyes\nno\n\n";
// Only the third answer, the upgrade, differs.
const char* const kRecoverAllAndUpgrade = "no\nyes\nyes\n\n";

}  // namespace faults
