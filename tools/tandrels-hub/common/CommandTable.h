// The hub tool's commands, one row each: name, room, operands, options and
// help text, and the function that runs it. Dispatch, the usage texts, the
// man page's command list and the shell completion are all made from these
// rows, so a command's name and options are written once.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace hub {

struct ParsedCommand;

enum class Room {
    kSupport,  // ships to users: works on a user's real hub
    kSample,   // makes and shows sample hubs, for tests and demos
};

struct OptionSpec {
    const char* name;       // "--json"
    const char* valueName;  // "TEXT"; nullptr for a flag
    const char* help;       // one line
};

struct CommandSpec {
    const char* name;
    Room room;
    std::vector<const char*> operands;  // "PROJECT_DIR"; "[HUB_DIR]" is optional
    std::vector<OptionSpec> options;
    std::vector<const char*> requiredOptions;                // given on every call
    std::vector<std::pair<const char*, const char*>> exclusive;  // never both
    std::vector<const char*> help;  // a few lines on what it does
    int (*run)(const ParsedCommand& line);  // the exit status
};

}  // namespace hub
