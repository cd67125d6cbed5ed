// Times in UTC as the support commands print them.
#pragma once

#include <cstdint>
#include <string>

namespace krocore {
namespace utility {

// "2017-10-04T07:00:00Z"; "<n> s" for a time outside the calendar's years.
std::string IsoUtc(int64_t secondsSince1970);

}  // namespace utility
}  // namespace krocore
