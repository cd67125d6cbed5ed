// The tool's name and version, as the banner, the recovery info file and the
// recovery commit message show them.
#pragma once

namespace tandrels {

inline constexpr char kToolName[] = "Tandrels Recovery";
inline constexpr char kToolVersion[] = "1.0.1";

}  // namespace tandrels
