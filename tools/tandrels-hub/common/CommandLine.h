// The command line of the hub tool, parsed and checked against the command's
// row of the table. Any mistake is a UsageError, which the tool answers with
// the command's usage and status 2. The usage texts are made from the table.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CommandTable.h"

namespace hub {

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
    const CommandSpec* command = nullptr;  // whose usage to show; the tool's when null
};

struct ParsedCommand {
    const CommandSpec* command = nullptr;
    std::vector<std::string> paths;                // operands, UTF-8
    std::map<std::string, std::string> options;    // given options; "" for a flag

    bool Has(const char* option) const { return options.count(option) > 0; }
    std::optional<std::string> Value(const char* option) const;
    // The option's value as a whole number; absent: `fallback`. UsageError when not one.
    uint64_t Count(const char* option, uint64_t fallback) const;
    std::optional<int64_t> Signed(const char* option) const;
};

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
