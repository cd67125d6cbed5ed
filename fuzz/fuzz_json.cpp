// Parses arbitrary bytes as JSON. Whatever parses must print to text that
// parses back to an equal tree and prints again to the very same text; the
// indented print must parse back to an equal tree too.
#include <cstddef>
#include <cstdint>

#include "krocore/serialization/JSON.h"

namespace {

using krocore::UTF8String;
using krocore::serialization::GetJSONUTF8String;
using krocore::serialization::JSONEqual;
using krocore::serialization::JSONParse;
using krocore::serialization::JSONValuePtr;

void Require(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const JSONValuePtr first = JSONParse(data, size);
    if (!first) return 0;

    // A parsed tree is JSON through and through: printing it must not throw.
    const UTF8String printed = GetJSONUTF8String(*first, false);
    const JSONValuePtr second = JSONParse(printed.data(), printed.size());
    Require(second && JSONEqual(*first, *second));
    Require(GetJSONUTF8String(*second, false) == printed);

    const UTF8String indented = GetJSONUTF8String(*first, true);
    const JSONValuePtr third = JSONParse(indented.data(), indented.size());
    Require(third && JSONEqual(*first, *third));
    return 0;
}
