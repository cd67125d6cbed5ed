// The "properties" text of a sample project: the known members plus a few
// members of other kinds that a reader must carry through unchanged.
#pragma once

#include <string>

namespace hub {

// Compact JSON, members in key order.
std::string SamplePropertiesText(const std::string& name, const std::string& description);

}  // namespace hub
