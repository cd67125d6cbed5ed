// Folder helpers.
#pragma once

#include "krocore/utility/UTFString.h"

namespace krocore {
namespace utility {

class FileUtils {
public:
    // True when the folder exists afterwards; creates it and missing parents.
    static bool EnsureDirectoryExists(const UTF16String& path);
};

}  // namespace utility
}  // namespace krocore
