/*
 * Finds the Documents folder in the text of a user-dirs.dirs file. The file is read whole, then
 * split into lines, and each line is parsed on its own into a path. A parse writes its result only
 * when the whole line is accepted, so a malformed line after a good one does not undo it.
 * Unreadable and entry-less files both end in false with the caller's path unchanged.
 */
#include "filesupport/UserDirs.h"

#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>

namespace krocore {
namespace filesupport {

namespace {

const char kDocumentsKey[] = "XDG_DOCUMENTS_DIR";
const char kHomePrefix[] = "$HOME";

// Never moves past the end when started within the line, which keeps the `compare` in ReadLine
// from throwing on blank lines.
size_t SkipBlanks(const std::string& line, size_t at) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    return at;
}

// One line; false when it is not a well-formed Documents line.
bool ReadLine(const std::string& line, const std::filesystem::path& home, std::filesystem::path& documents) {
    size_t at = SkipBlanks(line, 0);
    if (line.compare(at, sizeof kDocumentsKey - 1, kDocumentsKey) != 0) return false;
    at = SkipBlanks(line, at + sizeof kDocumentsKey - 1);
    if (at >= line.size() || line[at] != '=') return false;
    at = SkipBlanks(line, at + 1);
    if (at >= line.size() || line[at] != '"') return false;
    ++at;
    std::string value;
    bool closed = false;
    for (; at < line.size(); ++at) {
        char c = line[at];
        if (c == '"') {
            closed = true;
            break;
        }
        // Taking the escaped character here keeps \" from ending the value.
        if (c == '\\' && at + 1 < line.size()) c = line[++at];
        value += c;
    }
    if (!closed) return false;

    if (value.compare(0, sizeof kHomePrefix - 1, kHomePrefix) == 0) {
        const std::string rest = value.substr(sizeof kHomePrefix - 1);
        if (!rest.empty() && rest[0] != '/') return false;  // "$HOMEX" is some other variable
        // The leading slashes must go, since appending an absolute path with `/` would discard
        // `home`. "$HOME/Dokumente" leaves "/Dokumente", `relative` is 1, and "Dokumente" is
        // appended; "$HOME/" gives npos and so `home` itself.
        const size_t relative = rest.find_first_not_of('/');
        if (home.empty()) return false;
        documents = relative == std::string::npos ? home : home / rest.substr(relative);
        return true;
    }
    if (value.empty() || value[0] != '/') return false;  // neither below $HOME nor absolute
    documents = std::filesystem::path(value);
    return true;
}

}  // namespace

bool DocumentsFromUserDirs(const std::string& text, const std::filesystem::path& home,
                           std::filesystem::path& documents) {
    std::istringstream lines(text);
    std::string line;
    bool found = false;
    std::filesystem::path last;
    while (std::getline(lines, line)) {
        if (ReadLine(line, home, last)) found = true;
    }
    if (found) documents = last;
    return found;
}

bool DocumentsFromUserDirsFile(const std::filesystem::path& file, const std::filesystem::path& home,
                               std::filesystem::path& documents) {
    std::string text;
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in) return false;
        // libstdc++ throws from inside the read when it fails (a folder, say).
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // Reaching the end sets eofbit, not badbit, so an empty file passes here.
        if (in.bad()) return false;
    } catch (const std::exception&) {
        return false;  // unreadable: as if there were none
    }
    return DocumentsFromUserDirs(text, home, documents);
}

}  // namespace filesupport
}  // namespace krocore
