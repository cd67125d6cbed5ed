// Writes the hub tool's docs from its table of commands, so that they cannot
// drift from the usage text:
//   tandrels-hub-docs man TEMPLATE OUT     the man page: %HUB_SYNOPSIS% and
//                                          %HUB_COMMANDS% in TEMPLATE filled in
//   tandrels-hub-docs completion OUT       the bash completion
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "dispatch/Dispatch.h"

namespace {

using hub::CommandSpec;
using hub::OptionSpec;
using hub::Room;

// Text for roff: backslashes doubled, hyphens as minus signs, and a line
// never starting with a control character.
std::string Roff(const std::string& text) {
    // Only the first character of the whole text is guarded against being read as a request, so a
    // caller passes one output line at a time.
    std::string out;
    for (const char c : text) {
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

// One entry per command, with ".br" between entries because roff would otherwise fill them into
// one paragraph.
std::string Synopsis() {
    std::string text;
    for (const CommandSpec& command : hub::Commands()) {
        if (!text.empty()) text += ".br\n";
        text += ".B tandrels\\-hub " + Roff(command.name) + "\n";
        // hub::Synopsis() begins with the command's name, which is already printed in bold, so
        // that many characters are cut: "show PROJECT_DIR" leaves " PROJECT_DIR".
        const std::string rest = hub::Synopsis(command).substr(std::string(command.name).size());
        std::string flat;
        // The console's line breaks become spaces, as roff fills the lines to its own width.
        for (const char c : rest) flat += c == '\n' ? ' ' : c;
        size_t start = flat.find_first_not_of(' ');
        // A command with neither operands nor options has nothing left after its name and gets no
        // second line.
        if (start != std::string::npos) text += Roff(flat.substr(start)) + "\n";
    }
    return text;
}

std::string CommandSection(Room room) {
    std::string text;
    for (const CommandSpec& command : hub::Commands()) {
        if (command.room != room) continue;
        // ".TP" takes the next line as the tag, so name and operands must stay on one line; the
        // help lines after it form the indented body.
        text += ".TP\n.B " + Roff(command.name);
        for (const char* operand : command.operands) text += std::string(" ") + "\\fI" + Roff(operand) + "\\fR";
        text += "\n";
        for (const char* line : command.help) text += Roff(line) + "\n";
        for (const OptionSpec& option : command.options) {
            // ".RS" and ".RE" enclose each option, which sets it one level below its command and
            // returns to the command's level for the next one.
            text += ".RS\n.TP\n.B " + Roff(option.name);
            if (option.valueName) text += std::string(" ") + "\\fI" + Roff(option.valueName) + "\\fR";
            text += "\n" + Roff(option.help) + "\n.RE\n";
        }
    }
    return text;
}

std::string Commands() {
    return ".SS Support commands, for a user's real hub\n" + CommandSection(Room::kSupport) +
           ".SS Sample commands, for tests and demos\n" + CommandSection(Room::kSample);
}

// Completes commands, then the command's options, then folders: through
// bash-completion's _filedir where it is loaded (which quotes names with
// spaces and other characters as the shell reads them back), else one
// folder a line with readline's own quoting.
std::string Completion() {
    // `names` becomes the word list for the first argument, `cases` the shell branches that choose
    // a command's options. Both go into the script unescaped, so names in the table must hold no
    // characters special to the shell.
    std::string names, cases;
    for (const CommandSpec& command : hub::Commands()) {
        names += std::string(names.empty() ? "" : " ") + command.name;
        // "--help" is no row of the table, but ParseCommandLine() accepts it after every command;
        // for "show", which has no options, the branch reads: show) options="--help" ;;
        std::string options = "--help";
        for (const OptionSpec& option : command.options) options += std::string(" ") + option.name;
        cases += "        " + std::string(command.name) + ") options=\"" + options + "\" ;;\n";
    }
    return "# bash completion for tandrels-hub (made from its table of commands)\n"
           "_tandrels_hub() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]}\n"
           "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
           "        COMPREPLY=($(compgen -W \"" + names + " --help --version\" -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    local options=\n"
           "    case ${COMP_WORDS[1]} in\n" + cases +
           "    esac\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
           "    elif declare -F _filedir >/dev/null; then\n"
           "        _filedir -d\n"
           R"sh(    else
        # Without bash-completion: the word as typed unquoted (an opening
        # quote and backslashes dropped, never evaluated), one folder a
        # line, quoted again by readline.
        local word=${cur#[\"\']} IFS=$'\n'
        word=$(sed 's/\\\(.\)/\1/g' <<<"$word")
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -d -- "$word"))
    fi
)sh"
           "}\n"
           "complete -F _tandrels_hub tandrels-hub\n";
}

void Replace(std::string& text, const std::string& mark, const std::string& with) {
    // The search resumes behind the inserted text, so a replacement that contains the mark itself
    // cannot make the loop endless.
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + with.size()))
        text.replace(at, mark.size(), with);
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the test, because buffered text may fail to reach the disk only when it is
    // flushed here.
    out.close();
    if (out) return true;
    std::cerr << "tandrels-hub-docs: cannot write " << path << "\n";
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "man" && argc == 4) {
        std::ifstream in(argv[2], std::ios::binary);
        std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A template that cannot be opened sets the fail state without end of file, which is what
        // this detects. Returning here leaves an existing OUT as it was, since WriteFile() would
        // truncate it.
        if (!in.good() && !in.eof()) {
            std::cerr << "tandrels-hub-docs: cannot read " << argv[2] << "\n";
            return 1;
        }
        // The marks include their line end because the inserted text brings its own; a blank line
        // would otherwise follow it.
        Replace(page, "%HUB_SYNOPSIS%\n", Synopsis());
        Replace(page, "%HUB_COMMANDS%\n", Commands());
        return WriteFile(argv[3], page) ? 0 : 1;
    }
    if (what == "completion" && argc == 3) return WriteFile(argv[2], Completion()) ? 0 : 1;
    std::cerr << "usage: tandrels-hub-docs man TEMPLATE OUT | completion OUT\n";
    // Wrong usage gives 2, a file that cannot be read or written gives 1, so a build script can
    // tell them apart.
    return 2;
}
