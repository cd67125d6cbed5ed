#include "localtime.h"

namespace tandrels {

// The C library reads TZ itself, the zone a POSIX user expects.
void UseSystemTimeZone() {}

}  // namespace tandrels
