#include "localtime.h"

#include <cstdlib>
#include <ctime>

namespace tandrels {

void UseSystemTimeZone() {
    ::_putenv("TZ=");
    ::_tzset();
}

}  // namespace tandrels
