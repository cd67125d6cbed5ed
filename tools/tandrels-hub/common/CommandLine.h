// A command's parsed command line, as its run function gets it, and the
// UsageError any mistake in it is (the tool answers with the command's usage
// and status 2). Parsing and the usage texts are the dispatcher's
// (dispatch/Dispatch.h), made from the table of commands.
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

// Throws the UsageError `text` for `command` (the tool's usage when null).
[[noreturn]] void ThrowUsage(const CommandSpec* command, const std::string& text);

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

}  // namespace hub
