// The hub tool's dispatcher: the one table of commands (the support room's
// rows, then the sample room's), the command line parsed and checked against
// a command's row, and the usage texts made from the rows. The program and the
// docs generator use it; the rooms do not.
#pragma once

#include <string>
#include <vector>

#include "common/CommandLine.h"
#include "common/CommandTable.h"

namespace hub {

// Every command, support commands first, in the order the usage lists them.
const std::vector<CommandSpec>& Commands();
// The row of `name`; nullptr when there is none.
const CommandSpec* FindCommand(const std::string& name);

// What the arguments ask for.
enum class Request { kRun, kToolHelp, kCommandHelp, kVersion };

// `args` are the arguments after the program's name. kCommandHelp and kRun
// fill `parsed.command`; kRun fills the rest.
Request ParseCommandLine(const std::vector<std::string>& args, ParsedCommand& parsed);

// "usage: tandrels-hub status [HUB_DIR] [--json]" and the rest of the tool's
// or one command's help.
std::string ToolUsage();
std::string CommandUsage(const CommandSpec& command);
// One command's synopsis after the tool's name: "status [HUB_DIR] [--json]".
std::string Synopsis(const CommandSpec& command);
// "tandrels-hub (Tandrels Recovery) 1.0.1".
std::string VersionText();

}  // namespace hub
