/*
 * Checks that the application's name and version, and the one installed localizer, read back as
 * last set. Localizer::Set replaces the pointer that Get returns and, given a folder, has the new
 * localizer load from it. The recording localizer keeps those folders in order, so a missing or
 * extra load shows.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "krocore/config/Config.h"
#include "krocore/filesupport/Dir.h"

using krocore::UTF16String;
using krocore::config::Localizer;
using krocore::filesupport::Dir;
using krocore::utility::AsciiToUTF16;

namespace {

class RecordingLocalizer : public Localizer {
public:
    UTF16String GetLocalizedString(const char* key) const override { return AsciiToUTF16(key); }
    void LoadDictionary(const UTF16String& folder) override { loaded.push_back(folder); }
    std::vector<UTF16String> loaded;
};

}  // namespace

TEST(Config, KeepsTheApplicationIdentity) {
    krocore::config::SetApplicationName(AsciiToUTF16("Tandrels Recovery"));
    krocore::config::SetClientVersion(AsciiToUTF16("1.0.1"));
    EXPECT_EQ(krocore::config::GetApplicationName(), AsciiToUTF16("Tandrels Recovery"));
    EXPECT_EQ(krocore::config::GetClientVersion(), AsciiToUTF16("1.0.1"));
    // An empty version is stored like any other and does not leave "1.0.1" in place.
    krocore::config::SetClientVersion(UTF16String());
    EXPECT_TRUE(krocore::config::GetClientVersion().empty());
}

TEST(Config, LocalizerIsInstalledClearedAndGivenItsDictionaryFolder) {
    RecordingLocalizer first;
    Localizer::Set(&first, Dir());
    EXPECT_EQ(Localizer::Get(), &first);
    EXPECT_TRUE(first.loaded.empty());  // no folder, nothing to load

    RecordingLocalizer second;
    Localizer::Set(&second, Dir(std::filesystem::path("/opt/dictionaries/")));
    EXPECT_EQ(Localizer::Get(), &second);
    ASSERT_EQ(second.loaded.size(), 1u);
    EXPECT_EQ(second.loaded[0], AsciiToUTF16("/opt/dictionaries"));

    // With no localizer, the folder is ignored. Clearing also leaves no pointer to the two locals,
    // which die with the test.
    Localizer::Set(nullptr, Dir(std::filesystem::path("/opt/dictionaries")));
    EXPECT_EQ(Localizer::Get(), nullptr);
    EXPECT_EQ(second.loaded.size(), 1u);
    EXPECT_TRUE(first.loaded.empty());
}
