// The support room's rows of the command table: status, verify, undo, salvage.
#pragma once

#include <vector>

#include "common/CommandTable.h"

namespace hub {

std::vector<CommandSpec> SupportCommands();

}  // namespace hub
