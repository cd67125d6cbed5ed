// Application identity, the localizer, and the core layer's exception type.
#pragma once

#include <stdexcept>
#include <string>

#include "krocore/utility/UTFString.h"

namespace krocore {
namespace filesupport {
class Dir;
}
namespace config {

// Thrown by file and stream operations; what() names the action, the path and
// the system's reason. Reason() is that reason alone ("No space left on
// device"), for a caller that names the file itself; the whole message when
// none was given apart.
class kro_exception : public std::runtime_error {
public:
    explicit kro_exception(const std::string& message) : std::runtime_error(message), mReason(message) {}
    kro_exception(const std::string& action, const std::string& path, const std::string& reason)
        : std::runtime_error(action + ": " + path + ": " + reason), mReason(reason) {}
    const std::string& Reason() const { return mReason; }

private:
    std::string mReason;
};

void SetApplicationName(const UTF16String& name);
void SetClientVersion(const UTF16String& version);
UTF16String GetApplicationName();
UTF16String GetClientVersion();

class Localizer {
public:
    virtual ~Localizer();
    virtual UTF16String GetLocalizedString(const char* key) const = 0;
    virtual void LoadDictionary(const UTF16String& folder) = 0;

    // Installs `localizer` (null clears it). A non-empty `dictionaryFolder` is
    // handed to its LoadDictionary. The caller keeps ownership.
    static void Set(Localizer* localizer, const filesupport::Dir& dictionaryFolder);
    static Localizer* Get();
};

}  // namespace config
}  // namespace krocore
