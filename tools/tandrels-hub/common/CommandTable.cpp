/*
 * Joins the support and sample rows into one table, support first, and finds a row by name.
 */
#include "CommandTable.h"

namespace hub {

const std::vector<CommandSpec>& Commands() {
    // Built on the first call and unchanged after it, so pointers from FindCommand stay valid.
    static const std::vector<CommandSpec> sCommands = [] {
        std::vector<CommandSpec> all = SupportCommands();
        for (CommandSpec& command : SampleCommands()) all.push_back(std::move(command));
        return all;
    }();
    return sCommands;
}

const CommandSpec* FindCommand(const std::string& name) {
    for (const CommandSpec& command : Commands())
        if (name == command.name) return &command;
    return nullptr;
}

}  // namespace hub
