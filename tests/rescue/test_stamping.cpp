// The recovery texts, in a fixed local time zone.
#include <stdexcept>
#include <string>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include "stamping.h"
#include "support/TestSupport.h"

using boost::posix_time::ptime;
using boost::posix_time::time_from_string;
using krocore::utility::ImmutableString;

namespace {

using testsupport::ScopedEnv;

const ptime kRecovery = time_from_string("2017-10-05 12:03:22");
const ptime kModified = time_from_string("2017-10-04 07:00:00");

std::string S(const krocore::UTF8String& s) { return std::string(s.data(), s.size()); }

}  // namespace

TEST(Stamping, WorkedExampleTwoHoursAheadOfUtc) {
    // In a POSIX TZ string the offset is what must be added to local time to reach UTC, so "-2"
    // lies two hours ahead: 12:03:22 UTC reads 14:03:22 locally.
    ScopedEnv zone("TZ", "XXX-2");
    EXPECT_EQ(S(tandrels::GetNewProjectName(ImmutableString::CreateStatic("Spot A"), kRecovery)),
              "Spot A (Recovered 2017-10-05T14:03:22)");
    EXPECT_EQ(S(tandrels::GetRecoveredTimeComment(kRecovery, kModified)),
              "(Recovered: 2017-10-05T14:03:22 (2017-10-05T12:03:22 UTC); Last modified time at recovery: "
              "2017-10-04T09:00:00 (2017-10-04T07:00:00 UTC))");
}

TEST(Stamping, UtcZoneAndEmptyName) {
    ScopedEnv zone("TZ", "UTC");
    // The space before the bracket stays when the name is empty, so the expected text begins with
    // it.
    EXPECT_EQ(S(tandrels::GetNewProjectName(ImmutableString(), kRecovery)), " (Recovered 2017-10-05T12:03:22)");
    EXPECT_EQ(S(tandrels::GetRecoveredTimeComment(kRecovery, kModified)),
              "(Recovered: 2017-10-05T12:03:22 (2017-10-05T12:03:22 UTC); Last modified time at recovery: "
              "2017-10-04T07:00:00 (2017-10-04T07:00:00 UTC))");
}

TEST(Stamping, TimesBefore1970CannotBeConverted) {
    ScopedEnv zone("TZ", "UTC");
    // One second before the epoch; kRecovery is a time that converts, so the exception has to come
    // from the modified time.
    const ptime before = time_from_string("1969-12-31 23:59:59");
    try {
        tandrels::GetRecoveredTimeComment(kRecovery, before);
        // Without this line a call that returned normally would let the test pass; FAIL records
        // the failure and leaves the test.
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Cannot convert dates prior to Jan 1, 1970");
    }
}
