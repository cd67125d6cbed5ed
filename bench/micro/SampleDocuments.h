// Properties documents for the micro benchmarks: the known members plus a
// dozen members this tool does not know, of every JSON kind, and a list of
// timeline markers whose length sets the document's size.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

// Members of the document that the record has no field for.
constexpr size_t kUnknownMemberCount = 12;

// A compact document of at least `minimumBytes` bytes (about 2 KB is typical
// of a real project; the smallest document this makes is about 1.4 KB).
std::string MakePropertiesDocument(size_t minimumBytes);

}  // namespace bench
