#include "krocore/config/Config.h"

#include <mutex>

#include "krocore/filesupport/Dir.h"

namespace krocore {
namespace config {

namespace {

// The identity and the localizer are set once at start-up but may be read
// from any thread, so they sit behind one lock.
struct Settings {
    std::mutex lock;
    UTF16String applicationName;
    UTF16String clientVersion;
    Localizer* localizer = nullptr;
};

Settings& TheSettings() {
    // Never destroyed: other static destructors may still ask at exit.
    static Settings* settings = new Settings();
    return *settings;
}

// Runs `work` on the one Settings object under its lock.
template <class Work>
auto WithSettings(Work work) {
    Settings& settings = TheSettings();
    std::lock_guard<std::mutex> guard(settings.lock);
    return work(settings);
}

}  // namespace

void SetApplicationName(const UTF16String& name) {
    WithSettings([&](Settings& s) { s.applicationName = name; });
}

void SetClientVersion(const UTF16String& version) {
    WithSettings([&](Settings& s) { s.clientVersion = version; });
}

UTF16String GetApplicationName() {
    return WithSettings([](Settings& s) { return s.applicationName; });
}

UTF16String GetClientVersion() {
    return WithSettings([](Settings& s) { return s.clientVersion; });
}

Localizer::~Localizer() = default;

void Localizer::Set(Localizer* localizer, const filesupport::Dir& dictionaryFolder) {
    WithSettings([&](Settings& s) { s.localizer = localizer; });
    // Outside the lock: a dictionary loader may well ask for the settings.
    if (localizer && !dictionaryFolder.Empty()) localizer->LoadDictionary(dictionaryFolder.FullPath());
}

Localizer* Localizer::Get() {
    return WithSettings([](Settings& s) { return s.localizer; });
}

}  // namespace config
}  // namespace krocore
