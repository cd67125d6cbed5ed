/*
 * Checks a command line against a table of CommandSpec rows and renders the usage texts from those
 * same rows, so that a changed row changes both. Commands() builds the table once, and the row
 * pointers that FindCommand() and ParseCommandLine() hand out point into it. Parsing first
 * collects folders and options in one pass, then checks them as a whole; ThrowUsage() ends it at
 * the first mistake and gets the command's row once that is known. SynopsisWords() and Wrapped()
 * lay out the synopsis for the help texts.
 */
#include "Dispatch.h"

#include <set>

#include "common/CommandLine.h"
#include "sample/SampleCommands.h"
#include "support/SupportCommands.h"
#include "toolinfo.h"

namespace hub {

namespace {

const OptionSpec* FindOption(const CommandSpec& command, const std::string& name) {
    for (const OptionSpec& option : command.options)
        if (name == option.name) return &option;
    return nullptr;
}

// The bracket in the table does two jobs: "[HUB_DIR]" is printed as it stands in the synopsis and
// also lowers the number of folders that ParseCommandLine() demands.
bool IsOptional(const char* operand) { return operand[0] == '['; }

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// Wraps `words` after `lead` at 79 columns; continuation lines start with
// `indent` spaces (by default under the first word).
std::string Wrapped(const std::string& lead, const std::vector<std::string>& words, size_t indentSize = 0) {
    // `text` collects the whole result, while `line` mirrors only the current output line so that
    // its width can be measured.
    std::string text = lead, line = lead;
    const std::string indent(indentSize ? indentSize : lead.size(), ' ');
    for (size_t i = 0; i < words.size(); ++i) {
        const bool first = i == 0;
        // With 70 columns used, a word of 8 still fits (70 + 1 + 8 = 79) and one of 9 wraps. A
        // word is never split, so "[--name TEXT]" stays together and an overlong word overruns the
        // margin.
        if (!first && line.size() + 1 + words[i].size() > 79) {
            text += "\n" + indent;
            line = indent;
        } else if (!first) {
            text += " ";
            line += " ";
        }
        text += words[i];
        line += words[i];
    }
    return text;
}

std::vector<std::string> SynopsisWords(const CommandSpec& command) {
    std::vector<std::string> words{command.name};
    for (const char* operand : command.operands) words.push_back(operand);
    // Options shown as a pair "[a | b]" are remembered here, so that the loop over all options
    // does not list them a second time.
    std::set<std::string> done;
    for (const auto& pair : command.exclusive) {
        words.push_back(std::string("[") + pair.first + " | " + pair.second + "]");
        done.insert(pair.first);
        done.insert(pair.second);
    }
    for (const OptionSpec& option : command.options) {
        if (done.count(option.name)) continue;
        std::string word = option.name;
        if (option.valueName) word += std::string(" ") + option.valueName;
        bool required = false;
        for (const char* name : command.requiredOptions) required = required || std::string(name) == option.name;
        words.push_back(required ? word : "[" + word + "]");
    }
    return words;
}

std::string OptionLines(const CommandSpec& command) {
    std::string text;
    for (const OptionSpec& option : command.options) {
        std::string name = option.name;
        if (option.valueName) name += std::string(" ") + option.valueName;
        // Help starts at column 28: "--name TEXT" has 11 characters and gets 13 spaces. A name of
        // 24 or more keeps one space, so it never runs into its help.
        text += "    " + name + std::string(name.size() < 24 ? 24 - name.size() : 1, ' ') + option.help + "\n";
    }
    return text;
}

}  // namespace

const std::vector<CommandSpec>& Commands() {
    // Built on the first call and constant afterwards, so pointers to its rows stay valid while
    // the tool runs.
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

Request ParseCommandLine(const std::vector<std::string>& args, ParsedCommand& parsed) {
    if (args.empty()) ThrowUsage(nullptr, "no command given");
    if (args.size() == 1 && IsHelp(args[0])) return Request::kToolHelp;
    if (args.size() == 1 && args[0] == "--version") return Request::kVersion;
    const CommandSpec* command = FindCommand(args[0]);
    // ThrowUsage() must not return, since `command` is dereferenced from here on.
    if (!command) ThrowUsage(nullptr, "unknown command \"" + args[0] + "\"");
    // Help wins over any other mistake in the line, so it is looked for before options are
    // checked. Even a "-h" standing where an option's value would be counts.
    for (size_t i = 1; i < args.size(); ++i) {
        if (IsHelp(args[i])) {
            parsed.command = command;
            return Request::kCommandHelp;
        }
    }
    // Filled apart from `parsed`, which a refused line therefore leaves untouched.
    ParsedCommand line;
    line.command = command;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Only "--" marks an option; a word such as "-x" is taken as a folder.
        if (arg.rfind("--", 0) != 0) {
            line.paths.push_back(arg);
            continue;
        }
        const OptionSpec* option = FindOption(*command, arg);
        if (!option) ThrowUsage(command, "unknown option " + arg + " for " + command->name);
        if (line.options.count(arg)) ThrowUsage(command, arg + " given twice");
        if (!option->valueName) {
            line.options[arg] = std::string();
            continue;
        }
        if (i + 1 >= args.size()) ThrowUsage(command, arg + " needs a value");
        // The next word is the value whatever it looks like, and the increment keeps the loop from
        // reading it again as a folder or option.
        line.options[arg] = args[++i];
    }
    for (const auto& pair : command->exclusive)
        if (line.Has(pair.first) && line.Has(pair.second))
            ThrowUsage(command, std::string(pair.first) + " and " + pair.second + " contradict each other");
    size_t least = 0;
    // "status [HUB_DIR]" gives a least of 0 and a most of 1; "export-git PROJECT_DIR OUT_DIR"
    // gives 2 for both, and the message then names one number instead of a range.
    for (const char* operand : command->operands) least += IsOptional(operand) ? 0 : 1;
    if (line.paths.size() < least || line.paths.size() > command->operands.size())
        ThrowUsage(command, std::string(command->name) + " takes " +
                          (least == command->operands.size() ? std::to_string(least)
                                                             : std::to_string(least) + " to " +
                                                                   std::to_string(command->operands.size())) +
                          " folder argument(s)");
    for (const std::string& path : line.paths)
        if (path.empty()) ThrowUsage(command, "an empty folder argument");
    for (const char* required : command->requiredOptions)
        if (!line.Has(required)) ThrowUsage(command, std::string(command->name) + " needs " + required);
    parsed = std::move(line);
    return Request::kRun;
}

std::string Synopsis(const CommandSpec& command) { return Wrapped("", SynopsisWords(command)); }

std::string CommandUsage(const CommandSpec& command) {
    std::string text = Wrapped("usage: tandrels-hub ", SynopsisWords(command)) + "\n\n";
    for (const char* line : command.help) text += std::string("  ") + line + "\n";
    if (!command.options.empty()) text += "\noptions:\n" + OptionLines(command);
    return text;
}

std::string ToolUsage() {
    std::string text =
        "usage: tandrels-hub COMMAND [ARGUMENTS]\n"
        "       tandrels-hub COMMAND --help    (one command's options)\n"
        "       tandrels-hub --help | --version\n";
    for (const Room room : {Room::kSupport, Room::kSample}) {
        text += room == Room::kSupport ? "\nSupport commands, for a user's real hub:\n"
                                       : "\nSample commands, for tests and demos:\n";
        for (const CommandSpec& command : Commands()) {
            if (command.room != room) continue;
            // Continuation lines get 4 spaces, to stand between the command at 2 and its help at
            // 6.
            text += Wrapped("  ", SynopsisWords(command), 4) + "\n";
            for (const char* line : command.help) text += std::string("      ") + line + "\n";
        }
    }
    return text;
}

std::string VersionText() {
    return std::string("tandrels-hub (") + tandrels::kToolName + ") " + tandrels::kToolVersion;
}

}  // namespace hub
