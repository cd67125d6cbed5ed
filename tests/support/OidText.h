// Object ids as the tests compare them: 40 lower-case hex digits.
#pragma once

#include <git2.h>

#include <string>

namespace testsupport {

std::string OidText(const git_oid& id);

}  // namespace testsupport
