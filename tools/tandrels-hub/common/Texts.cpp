/*
 * Turns entry kinds and lists of strings into wording for messages; both functions depend on their
 * arguments alone.
 */
#include "Texts.h"

#include <exception>


namespace hub {

const char* KindName(krocore::filesupport::EntryKind kind) {
    using krocore::filesupport::EntryKind;
    switch (kind) {
        case EntryKind::kNone: return "absent";
        case EntryKind::kRegular: return "a file";
        case EntryKind::kFolder: return "a folder";
        case EntryKind::kLink: return "a symbolic link";
        // Goes on to the last return, which also answers a value outside the enumeration.
        case EntryKind::kOther: break;
    }
    return "neither a file nor a folder";
}

std::string Join(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        // No separator before the first part: "a" and "b" with ", " give "a, b".
        if (i) text += separator;
        text += parts[i];
    }
    return text;
}

}  // namespace hub
