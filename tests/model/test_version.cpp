/*
 * Checks that two calls of CurrentVersion give the same object, and that its JSON text matches the
 * expected one exactly, key order and spacing included.
 */
#include <gtest/gtest.h>

#include "Model/GitBoxVersion.h"
#include "krocore/serialization/JSON.h"

using WendraLocalHub::GitBox::Version;

TEST(Version, CurrentVersionPrintsAsTheVersionFileText) {
    const Version& current = Version::CurrentVersion();
    EXPECT_EQ(&current, &Version::CurrentVersion());
    const boost::any json = krocore::serialization::JSONConvert<Version>::ToJSON(current);
    EXPECT_EQ(krocore::serialization::GetJSONUTF8String(json, false), "{\"dataModel\":\"2.0.1\",\"suiteClient\":\"2018\"}");
}
