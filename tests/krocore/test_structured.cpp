// The structured report: the record's bytes, the trace line, the per-place
// trace cache and the assertion silencer, all observed through the seams.
#include <gtest/gtest.h>

#include "support/TestPlatform.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "krocore/debug/TestSeams.h"
#include "logging/Log.h"
#include "krocore/logging/LogMessage.h"
#include "krocore/logging/StructuredLogging.h"
#include "krocore/threads/Threads.h"

using krocore::UTF8String;
using krocore::logging::LogData;
using krocore::logging::LogMessage;
using krocore::logging::ReportPlace;
using krocore::logging::ReportStructured;
namespace testseams = krocore::testseams;

namespace {

const char kThisFile[] = "tests/krocore/test_structured.cpp";

// The tests look at these vectors straight after a report returns, without waiting, so the sinks
// have to be called on the way through and not queued for later.
class StructuredReport : public ::testing::Test {
protected:
    // Both variables are unset so that the shell that starts the tests cannot change the outcome.
    // The "*" setting turns tracing on for the places used here, and a test that needs less
    // narrows it itself.
    void SetUp() override {
        testsupport::SetEnvironment("KROCORE_LOG_FILE", nullptr);
        testsupport::SetEnvironment("KROCORE_BREAK_ON_ASSERT", nullptr);
        testseams::SetTraceSettings("*");
        testseams::SetLogSink([this](boost::shared_ptr<LogMessage> record) { records.push_back(record); });
        testseams::SetTraceSink([this](const std::string& line) { lines.push_back(line); });
        // The answer is read from silenceAsserts at each call, so a test may set the flag after
        // SetUp. Returning true silences the reporting place that asserted; returning false lets
        // it assert again.
        testseams::SetAssertSink([this](const testseams::AssertCall& call) {
            asserts.push_back(call);
            return silenceAsserts;
        });
    }
    // The sinks capture this fixture, so they must be gone before it is destroyed; a later report
    // would otherwise write into dead vectors. Settings and environment belong to the whole
    // process and would leak into the next test.
    void TearDown() override {
        testseams::SetLogSink(nullptr);
        testseams::SetTraceSink(nullptr);
        testseams::SetAssertSink(nullptr);
        testseams::SetTraceSettings("");
        testsupport::SetEnvironment("KROCORE_BREAK_ON_ASSERT", nullptr);
    }

    // Asked on the test's own thread, which is also the one that reports, so the id matches the
    // one in the trace line.
    static std::string Tid() { return std::to_string(krocore::threads::GetCurrentThreadID()); }

    std::vector<boost::shared_ptr<LogMessage>> records;
    std::vector<std::string> lines;
    std::vector<testseams::AssertCall> asserts;
    bool silenceAsserts = false;
};

// Gives the record as raw bytes, so that a stretch between two fields, padding included, can be
// checked by offset.
const unsigned char* Bytes(const LogMessage& record) { return reinterpret_cast<const unsigned char*>(&record); }

// Covers begin up to but not including end. An empty range counts as all zero.
bool AllZero(const unsigned char* bytes, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

// A text field holds `text` and only zero bytes after it. (Where each field
// sits is fixed by LogMessage.h's static_asserts.)
template <size_t N>
void ExpectText(const char (&field)[N], const std::string& text) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(field);
    // strnlen stops at the field's end, so a field without a terminator gives a failed comparison
    // and not a read past the array.
    EXPECT_EQ(std::string(field, strnlen(field, N)), text);
    // The size test is what demands a terminator: with a text as long as the field, AllZero would
    // get an empty range and return true.
    EXPECT_TRUE(text.size() < N && AllZero(bytes, text.size(), N)) << "bytes after the text are not all zero";
}

// A place of its own, with a path and signature too long for their fields.
struct LongPlace {
    // The place has never asked whether it is traced. Any live count other than -1 therefore makes
    // its first report ask.
    int32_t traceChangeCount = -1;
    bool enabled = false;
    bool disabled = false;
    std::string file = std::string(300, 'f');
    std::string function = std::string(600, 'g');
    // The result points at this object's flag and strings, so the LongPlace must outlive every use
    // of it.
    ReportPlace Place(int line) { return ReportPlace{traceChangeCount, enabled, &disabled, file.c_str(), line, function.c_str()}; }
};

// Each of these is one reporting place, so repeated calls share its statics.
void ReportReadFailure(const UTF8String& exception, const UTF8String& path) {
    // The macro takes the signature as text, and that text, not this helper's own name, is what
    // ends up in the record. At level 3 the report also raises an assertion; the level 4 helpers
    // below raise none.
    KRO_REPORT_STRUCTURED("krocore::utility::ImmutableString ReadStringFile(const File &)", 3,
                          "krocore.StructuredLogging", "Caught exception attempting to read from file",
                          {{"exception", exception}, {"path", path}});
}

void ReportWriteFailure(const UTF8String& exception, const UTF8String& path) {
    KRO_REPORT_STRUCTURED("bool WriteStringFile(File, const UTF8String &)", 3, "krocore.StructuredLogging",
                          "Caught exception attempting to create and write to a file",
                          {{"exception", exception}, {"path", path}});
}

// The fields keep this order in the record and in the trace line: result is data[0], arg1 is
// data[1], error is data[2] and message is data[3].
void ReportGitError(int result, int error, const UTF8String& message) {
    KRO_REPORT_STRUCTURED("bool ReadSessionProperties()", 4, "krostorage", "Git operation error",
                          {{"result", result}, {"arg1", 0}, {"error", error}, {"message", message}});
}

void ReportCommitFailure(const char* path) {
    KRO_REPORT_STRUCTURED("bool WriteSessionProperties()", 4, "krocore.StructuredLogging",
                          "Unable to commit properties", {{"path", path}});
}

void ReportWithoutFields() {
    KRO_REPORT_STRUCTURED("void ReportWithoutFields()", 4, "krostorage", "Nothing to add", {});
}

void ReportFromOnePlace() {
    KRO_REPORT_STRUCTURED("void ReportFromOnePlace()", 4, "krostorage", "Again", {{"n", 1}});
}

// Kept for the one test that needs a place whose cached answer is still its initial false. A call
// from another test could fill that cache first.
void ReportFromFreshPlace() {
    KRO_REPORT_STRUCTURED("void ReportFromFreshPlace()", 4, "krostorage", "Fresh", {});
}

int gLevel3Line = 0;
// Its test silences this place, and the flag is static, so it stays silenced for the rest of the
// process. A test that expects an assertion needs a different place.
void ReportLevel3Place() {
    // The macro has to stay on the very next line, since adding one is how its position is worked
    // out for the comparison with the assertion's line.
    gLevel3Line = __LINE__ + 1;
    KRO_REPORT_STRUCTURED("void ReportLevel3Place()", 3, "krocore.StructuredLogging", "Broken", {{"n", 7}});
}

// Goes straight to the assertion, without a log record or a trace line. The caller supplies the
// condition text and the message, including the newline at its end.
void PlainAssertionPlace(const UTF8String& message) {
    KRO_PLAIN_ASSERTION("bool DeserializeFromBlob(const Blob &, T &)", "false", message);
}

}  // namespace

TEST_F(StructuredReport, Level3RecordHasEveryFieldAndZerosElsewhere) {
    LongPlace place;
    // Taken in UTC just before and just after the report, the two times enclose the one stamped on
    // the record without assuming how long the call takes.
    const auto before = boost::posix_time::microsec_clock::universal_time();
    // Called without the macro so that the test can choose the line number and the overlong file
    // and function texts.
    ReportStructured(place.Place(4242), 3, "krocore.StructuredLogging", "Caught exception attempting to read from file",
                     {{"exception", "no such file"}, {"path", UTF8String("/hub/a.kv2/version")}});
    const auto after = boost::posix_time::microsec_clock::universal_time();
    ASSERT_EQ(records.size(), 1u);
    const LogMessage& record = *records[0];

    EXPECT_EQ(record.level, 3);
    // The gaps and the reserved block are checked as strictly as the named fields, so stale memory
    // showing through in the record fails the test.
    EXPECT_EQ(record.gap0, 0u);
    EXPECT_NE(record.frames[0], nullptr);  // a level-3 record carries its stack
    EXPECT_EQ(record.line, 4242);
    // The 300 characters of the path are cut to 255 and the 600 of the signature to 511, which
    // leaves the last byte of each field for the terminator.
    ExpectText(record.file, std::string(255, 'f'));
    ExpectText(record.function, std::string(511, 'g'));
    ExpectText(record.category, "krocore.StructuredLogging");
    EXPECT_EQ(record.gap1, 0u);
    // A special value such as not-a-date-time has no place on the time line, so the two
    // comparisons after this would say nothing about it.
    EXPECT_FALSE(record.time.is_special());
    EXPECT_LE(before, record.time);
    EXPECT_LE(record.time, after);
    EXPECT_EQ(record.thread, krocore::threads::GetCurrentThreadID());
    EXPECT_TRUE(AllZero(record.reserved, 0, sizeof record.reserved));

    ExpectText(record.data[0].key, "exception");
    // The value went in as a plain literal but must be stored as a UTF8String: any_cast by value
    // needs the exact type and throws on any other.
    EXPECT_EQ(boost::any_cast<UTF8String>(record.data[0].value), "no such file");
    ExpectText(record.data[1].key, "path");
    EXPECT_EQ(boost::any_cast<UTF8String>(record.data[1].value), "/hub/a.kv2/version");
    // Entries past the two that were passed must have neither a key nor a value.
    for (size_t i = 2; i < LogMessage::kDataCount; ++i) {
        ExpectText(record.data[i].key, "");
        EXPECT_TRUE(record.data[i].value.empty()) << "entry " << i;
    }
    ExpectText(record.message, "Caught exception attempting to read from file");
}

TEST_F(StructuredReport, Level4RecordKeepsItsFramesZeroAndIntegersWidened) {
    ReportGitError(-3, 4, "reference 'HEAD' not found");
    ASSERT_EQ(records.size(), 1u);
    const LogMessage& record = *records[0];
    EXPECT_EQ(record.level, 4);
    // The range runs from the first frame up to the line field, so it takes in any padding after
    // the frames too.
    EXPECT_TRUE(AllZero(Bytes(record), offsetof(LogMessage, frames), offsetof(LogMessage, line)));
    EXPECT_EQ(std::string(record.file), kThisFile);
    EXPECT_EQ(std::string(record.function), "bool ReadSessionProperties()");
    // The arguments were int. Reading them back as int64_t works only if the report widened them,
    // since any_cast does no conversion of its own.
    EXPECT_EQ(boost::any_cast<int64_t>(record.data[0].value), -3);
    EXPECT_EQ(boost::any_cast<int64_t>(record.data[1].value), 0);
    EXPECT_EQ(boost::any_cast<int64_t>(record.data[2].value), 4);
    EXPECT_EQ(std::string(record.data[3].key), "message");
}

TEST_F(StructuredReport, LongTextsAreCutToTheirFieldLessOne) {
    LongPlace place;
    const std::string category(100, 'c');
    const std::string key(40, 'k');
    const std::string message(200, 'm');
    // Each text is longer than its field, so one byte less than the field survives: 63 of 100 for
    // the category, 31 of 40 for the key and 127 of 200 for the message.
    ReportStructured(place.Place(1), 4, category.c_str(), message.c_str(), {{key.c_str(), 1}});
    ASSERT_EQ(records.size(), 1u);
    const LogMessage& record = *records[0];
    EXPECT_EQ(std::string(record.category), std::string(63, 'c'));
    EXPECT_EQ(std::string(record.data[0].key), std::string(31, 'k'));
    EXPECT_EQ(std::string(record.message), std::string(127, 'm'));
}

TEST_F(StructuredReport, MoreThanSixteenFieldsAreCutInRecordAndLine) {
    LongPlace place;
    // The vector is complete before the c_str pointers are taken and lives through the report, so
    // the 17 keys stay valid while they are read.
    std::vector<std::string> keys;
    for (int i = 0; i < 17; ++i) keys.push_back("k" + std::to_string(i));
    ReportStructured(place.Place(1), 4, "krostorage", "m",
                     {{keys[0].c_str(), 0},   {keys[1].c_str(), 1},   {keys[2].c_str(), 2},   {keys[3].c_str(), 3},
                      {keys[4].c_str(), 4},   {keys[5].c_str(), 5},   {keys[6].c_str(), 6},   {keys[7].c_str(), 7},
                      {keys[8].c_str(), 8},   {keys[9].c_str(), 9},   {keys[10].c_str(), 10}, {keys[11].c_str(), 11},
                      {keys[12].c_str(), 12}, {keys[13].c_str(), 13}, {keys[14].c_str(), 14}, {keys[15].c_str(), 15},
                      {keys[16].c_str(), 16}});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(boost::any_cast<int64_t>(records[0]->data[15].value), 15);
    ASSERT_EQ(lines.size(), 1u);
    // The newline in the searched text shows that k15, the sixteenth field, is also the last one
    // on the line.
    EXPECT_NE(lines[0].find(", k15: 15\n"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("k16"), std::string::npos) << lines[0];
}

TEST_F(StructuredReport, TraceLineOfEachKindOfReport) {
    // The reports are stored as functions so that each runs inside the loop, after the lines of
    // the case before it have been cleared.
    struct Case {
        const char* kind;
        std::function<void()> report;
        std::string expected;  // after the thread id
    };
    const Case cases[] = {
        {"read failure", [] { ReportReadFailure("open failed", "/hub/My Tandrel.kv2/version"); },
         "<krocore.StructuredLogging> <3> Caught exception attempting to read from file, exception: open failed, path: "
         "/hub/My Tandrel.kv2/version\n"},
        {"write failure", [] { ReportWriteFailure("disk full", "/hub/b.kv/recovery_info.txt"); },
         "<krocore.StructuredLogging> <3> Caught exception attempting to create and write to a file, exception: disk "
         "full, path: /hub/b.kv/recovery_info.txt\n"},
        {"git error", [] { ReportGitError(-3, 4, "reference 'HEAD' not found"); },
         "<krostorage> <4> Git operation error, result: -3, arg1: 0, error: 4, message: reference 'HEAD' not found\n"},
        {"git error without libgit2 error", [] { ReportGitError(-1, 0, ""); },
         "<krostorage> <4> Git operation error, result: -1, arg1: 0, error: 0, message: \n"},
        {"commit failure", [] { ReportCommitFailure("/hub/c.kv2/git/"); },
         "<krocore.StructuredLogging> <4> Unable to commit properties, path: /hub/c.kv2/git/\n"},
        {"no fields", [] { ReportWithoutFields(); }, "<krostorage> <4> Nothing to add\n"},
    };
    for (const Case& c : cases) {
        lines.clear();
        c.report();
        ASSERT_EQ(lines.size(), 1u) << c.kind;
        // The shape is thread id, category and level in angle brackets, then the message, then ",
        // key: value" for each field and a newline. An empty value still leaves its key and the
        // blank after the colon.
        EXPECT_EQ(lines[0], "<" + Tid() + "> " + c.expected) << c.kind;
    }
}

TEST_F(StructuredReport, TextValueEndsAtItsFirstZeroByteInTheLine) {
    // The length is given because the literal holds a zero byte: three characters, the zero and
    // six more make 10. The line shows just the first three.
    ReportReadFailure(UTF8String("bad\0hidden", 10), "/p");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "<" + Tid() +
                            "> <krocore.StructuredLogging> <3> Caught exception attempting to read from file, "
                            "exception: bad, path: /p\n");
    // The record keeps the whole value.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(boost::any_cast<UTF8String>(records[0]->data[0].value).size(), 10u);
}

TEST_F(StructuredReport, TraceEnabledIsAskedOncePerChangeOfTheCount) {
    // The counter runs on for the whole process, so the test compares against its value at the
    // start.
    const unsigned long start = testseams::TraceEnabledCallCount();
    // The first call finds a changed count, asks and stores both the count and the answer. The
    // second finds the same count and uses the stored answer, so two lines cost one question.
    ReportFromOnePlace();
    ReportFromOnePlace();
    EXPECT_EQ(testseams::TraceEnabledCallCount(), start + 1);
    EXPECT_EQ(lines.size(), 2u);

    // New settings leave this place out: asked once more, and the cached answer is kept.
    testseams::SetTraceSettings("krocore");
    ReportFromOnePlace();
    ReportFromOnePlace();
    EXPECT_EQ(testseams::TraceEnabledCallCount(), start + 2);
    EXPECT_EQ(lines.size(), 2u);
}

TEST_F(StructuredReport, CountOfMinusOneKeepsTheCachedFalseOfAFreshPlace) {
    // The forced count equals the place's initial -1, so the place believes its cache is current
    // and does not ask. The cached false then means no line, although "*" would allow one.
    testseams::ForceTraceChangeCount(-1);
    const unsigned long start = testseams::TraceEnabledCallCount();
    ReportFromFreshPlace();
    EXPECT_EQ(testseams::TraceEnabledCallCount(), start);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(records.size(), 1u);  // the record does not depend on tracing

    // Any count that differs from the stored -1 would do here. The place now asks once, is told
    // yes and writes its line.
    testseams::ForceTraceChangeCount(77);
    ReportFromFreshPlace();
    EXPECT_EQ(testseams::TraceEnabledCallCount(), start + 1);
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(StructuredReport, SilencedPlaceStopsAssertingButKeepsReporting) {
    // The first report asserts and the sink's true silences the place; the other two skip the
    // assertion but still give their record and line, hence one assertion against three of each.
    silenceAsserts = true;
    ReportLevel3Place();
    ReportLevel3Place();
    ReportLevel3Place();
    ASSERT_EQ(asserts.size(), 1u);
    EXPECT_EQ(asserts[0].condition, "Logged an error.");
    // The assertion gets the message and a newline, without the field n.
    EXPECT_EQ(asserts[0].message, "Broken\n");
    EXPECT_EQ(asserts[0].file, kThisFile);
    EXPECT_EQ(asserts[0].line, gLevel3Line);
    EXPECT_EQ(asserts[0].function, "void ReportLevel3Place()");
    EXPECT_FALSE(asserts[0].plain);
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_EQ(records.size(), 3u);
}

// The sink answers false here. Other tests count on this place asserting too, so none of them may
// silence it.
TEST_F(StructuredReport, PlaceThatIsNotSilencedAssertsEveryTime) {
    ReportWriteFailure("e", "/p");
    ReportWriteFailure("e", "/p");
    EXPECT_EQ(asserts.size(), 2u);
}

TEST_F(StructuredReport, PlainAssertionPassesItsOwnTextsAndCanBeSilenced) {
    silenceAsserts = true;
    PlainAssertionPlace("bad json\n");
    PlainAssertionPlace("bad json\n");
    ASSERT_EQ(asserts.size(), 1u);
    EXPECT_EQ(asserts[0].condition, "false");
    EXPECT_EQ(asserts[0].message, "bad json\n");
    EXPECT_EQ(asserts[0].function, "bool DeserializeFromBlob(const Blob &, T &)");
    EXPECT_TRUE(asserts[0].plain);
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(records.empty());
}

TEST_F(StructuredReport, Level4NeverAssertsNorAsksForADebugger) {
    // The variable is set before the level 4 reports, so it is their level, and not a missing wish
    // to stop, that keeps the debugger query from happening.
    testsupport::SetEnvironment("KROCORE_BREAK_ON_ASSERT", "1");
    const unsigned long queries = testseams::DebuggerQueryCount();
    ReportGitError(-1, 0, "");
    ReportCommitFailure("/p");
    EXPECT_TRUE(asserts.empty());
    EXPECT_EQ(testseams::DebuggerQueryCount(), queries);

    // A level-3 report that asks to stop does look for a debugger (none is
    // attached here, so the run goes on).
    ReportWriteFailure("e", "/p");
    EXPECT_EQ(asserts.size(), 1u);
    EXPECT_EQ(testseams::DebuggerQueryCount(), queries + 1);
}

// SetUp left the break variable unset, which is the one difference from the level 3 report at the
// end of the test before: the assertion still arrives, but nobody looks for a debugger.
TEST_F(StructuredReport, AssertionHandlerThatDoesNotStopSkipsTheDebuggerQuery) {
    const unsigned long queries = testseams::DebuggerQueryCount();
    ReportWriteFailure("e", "/p");
    EXPECT_EQ(asserts.size(), 1u);
    EXPECT_EQ(testseams::DebuggerQueryCount(), queries);
}

TEST_F(StructuredReport, WithLoggingAndTracingOffLevel3StillAsserts) {
    // Taking the sink away is enough to turn logging off, as the check on LoggingIsEnabled
    // confirms. The assertion sink stays, so it alone can still see the level 3 report.
    testseams::SetLogSink(nullptr);
    testseams::SetTraceSettings("");
    ASSERT_FALSE(krocore::logging::LoggingIsEnabled());
    ReportReadFailure("e", "/p");
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(asserts.size(), 1u);

    // And a level-4 report then produces nothing at all.
    asserts.clear();
    ReportCommitFailure("/p");
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(asserts.empty());
}

TEST_F(StructuredReport, ReportKeepsNoShareOfTheRecord) {
    ReportCommitFailure("/p");
    ASSERT_EQ(records.size(), 1u);
    // The sink's own parameter is gone by now, so the share in the vector must be the only one. A
    // higher count would mean that the report kept the record alive.
    EXPECT_EQ(records[0].use_count(), 1);
}
