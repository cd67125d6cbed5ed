// The sample room's rows of the command table: make, make-hub, show,
// export-git, import-git.
#pragma once

#include <vector>

#include "common/CommandTable.h"

namespace hub {

std::vector<CommandSpec> SampleCommands();

}  // namespace hub
