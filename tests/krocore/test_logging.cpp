// The log file, the trace settings and output, the assertion handler and the
// stack trace of the core layer, with the real environment variables.
#include <gtest/gtest.h>


#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include "support/TestPlatform.h"
#include "support/TestSupport.h"
#include "debug/Debug.h"
#include "krocore/debug/TestSeams.h"
#include "logging/Log.h"
#include "krocore/logging/StructuredLogging.h"
#include "krocore/threads/Threads.h"

using krocore::UTF8String;
using krocore::logging::LogMessage;
namespace debug = krocore::debug;
namespace testseams = krocore::testseams;

namespace {

// The trace functions take unsigned characters; this views the same bytes and copies nothing, so
// the text must outlive the call.
const unsigned char* U(const char* text) { return reinterpret_cast<const unsigned char*>(text); }

using testsupport::Lines;

// Expected lines carry the id of the thread that calls this, so it must be called on the thread
// that does the logging.
std::string Tid() { return std::to_string(krocore::threads::GetCurrentThreadID()); }

// Clears every seam and variable this suite touches, before and after.
class CoreOutput : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    // Null sinks bring back the normal outputs, and the empty rule list turns tracing off for all
    // categories. Clearing before a test matters too, as the variables may be set in the
    // environment the program was started from.
    static void Clear() {
        testsupport::SetEnvironment("KROCORE_LOG_FILE", nullptr);
        testsupport::SetEnvironment("KROCORE_BREAK_ON_ASSERT", nullptr);
        testseams::SetLogSink(nullptr);
        testseams::SetTraceSink(nullptr);
        testseams::SetAssertSink(nullptr);
        testseams::SetTraceSettings("");
    }
    void UseLogFile() {
        // Only names the file. It does not exist until something is written, which the sink test
        // relies on when it checks that no file was made.
        logPath = (dir.Path() / "core.log").string();
        testsupport::SetEnvironment("KROCORE_LOG_FILE", logPath.c_str());
    }
    std::string LogText() const { return testsupport::ReadFileBytes(logPath); }

    testsupport::TempDir dir;
    std::string logPath;
};

int gReadPlaceLine = 0;
void ReadPlace(const UTF8String& exception) {
    // The macro records the line of its own call, so the call must stay directly below this
    // statement; anything put between them makes the expected place wrong.
    gReadPlaceLine = __LINE__ + 1;
    KRO_REPORT_STRUCTURED("bool ReadPlace()", 3, "krocore.StructuredLogging",
                          "Caught exception attempting to read from file",
                          {{"exception", exception}, {"path", "/hub/a b.kv2"}, {"result", -5}});
}

// The fraction is optional, so that a time falling on a whole second matches as well.
const char kTimePattern[] = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{6})?Z)";

}  // namespace

// A log line: the time of writing, then exactly `rest`.
std::regex TimedLine(const std::string& rest) {
    // Escapes dots, parentheses and square brackets only, turning "[3] a.b" into "\[3\] a\.b".
    // Text with other pattern characters, such as "+" or "*", would not be matched literally.
    const std::string literal = std::regex_replace(rest, std::regex(R"([.()\[\]])"), R"(\$&)");
    return std::regex(std::string("^") + kTimePattern + " " + literal + "$");
}

TEST_F(CoreOutput, RecordTraceAndAssertionAreAppendedAsReadableLines) {
    UseLogFile();
    // An existing line shows that the file is appended to and not started anew.
    testsupport::WriteFileBytes(logPath, "earlier line\n");
    // Level 3 is the level ReadPlace reports at, so the rule just lets its trace line through.
    testseams::SetTraceSettings("krocore.StructuredLogging:3");
    ASSERT_TRUE(krocore::logging::LoggingIsEnabled());

    ReadPlace("no such file");
    const std::vector<std::string> lines = Lines(LogText());
    // The earlier line plus three from one report: the record, its trace line and the assertion it
    // raises.
    ASSERT_EQ(lines.size(), 4u) << LogText();
    EXPECT_EQ(lines[0], "earlier line");

    // Read only after ReadPlace has run, since that call sets the line number.
    const std::string place = "tests/krocore/test_logging.cpp:" + std::to_string(gReadPlaceLine);
    const std::regex record = TimedLine("[3] krocore.StructuredLogging (thread " + Tid() +
                                        "): Caught exception attempting to read from file; exception=no such file, "
                                        "path=/hub/a b.kv2, result=-5; at " +
                                        place + " in bool ReadPlace()");
    EXPECT_TRUE(std::regex_match(lines[1], record)) << lines[1];

    // The trace line follows the record, as it was given.
    EXPECT_EQ(lines[2], "<" + Tid() +
                            "> <krocore.StructuredLogging> <3> Caught exception attempting to read from file, "
                            "exception: no such file, path: /hub/a b.kv2, result: -5");

    // The assertion carries the fixed condition text "Logged an error." and the bare message; the
    // exception, path and result stay in the record alone.
    const std::regex assertion = TimedLine("[assert] (thread " + Tid() +
                                           "): Logged an error.; message=Caught exception attempting to read from "
                                           "file; at " +
                                           place + " in bool ReadPlace()");
    EXPECT_TRUE(std::regex_match(lines[3], assertion)) << lines[3];
}

TEST_F(CoreOutput, ControlCharactersInARecordAreEscapedToKeepOneLine) {
    UseLogFile();
    // The sink takes the assertion in place of the log, leaving the record as the only line. It
    // returns false because true would mark the place as silenced.
    testseams::SetAssertSink([](const testseams::AssertCall&) { return false; });
    ReadPlace("first\nsecond\tthird\x01");
    const std::vector<std::string> lines = Lines(LogText());
    ASSERT_EQ(lines.size(), 1u) << LogText();
    // Newline and tab have short escapes, other control bytes are written as \x and two digits.
    // Matching on into ", path=" shows that the value ends where it should.
    EXPECT_NE(lines[0].find("exception=first\\nsecond\\tthird\\x01, path="), std::string::npos) << lines[0];
}

TEST_F(CoreOutput, WithoutALogFileNothingIsWritten) {
    EXPECT_FALSE(krocore::logging::LoggingIsEnabled());
    EXPECT_FALSE(krocore::logging::AppendToLogFile("x\n", 2));
    testsupport::SetEnvironment("KROCORE_LOG_FILE", "");  // an empty name names no file
    EXPECT_FALSE(krocore::logging::LoggingIsEnabled());
}

TEST_F(CoreOutput, LogFollowsTheVariableToAnotherFile) {
    UseLogFile();
    krocore::logging::AppendToLogFile("one\n", 4);
    const std::string other = (dir.Path() / "other.log").string();
    // The variable is changed between two writes in one process, so a path or open file remembered
    // from the first write would send "two" to the wrong place.
    testsupport::SetEnvironment("KROCORE_LOG_FILE", other.c_str());
    krocore::logging::AppendToLogFile("two\n", 4);
    EXPECT_EQ(LogText(), "one\n");
    EXPECT_EQ(testsupport::ReadFileBytes(other), "two\n");
}

TEST_F(CoreOutput, RecordsAndTraceLinesFromManyThreadsStayWhole) {
    UseLogFile();
    const int kThreads = 8;
    const int kEach = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                // The record is filled by hand and handed straight to Log, without the reporting
                // macro, so no assertion line is added. Time, thread, category and place keep
                // their defaults.
                auto record = boost::make_shared<LogMessage>();
                record->level = 4;
                std::snprintf(record->message, sizeof record->message, "record %d.%d", t, i);
                record->data[0].value = int64_t{i};
                std::snprintf(record->data[0].key, sizeof record->data[0].key, "i");
                krocore::logging::Log(record);
                const std::string trace = "<" + std::to_string(t) + "> trace " + std::to_string(i) + "\n";
                // Trace writes although the settings are empty: the rules are asked through
                // TraceEnabled, not here. The newline is part of the text given, as none is added.
                debug::Trace(U(trace.c_str()));
            }
        });
    }
    // All writers must be done before the file is read, or the count below would depend on timing.
    for (std::thread& thread : threads) thread.join();

    const std::vector<std::string> lines = Lines(LogText());
    // 8 threads with 100 rounds of two lines each make 1600. A lost or merged line breaks this
    // count, and a torn one fails both patterns below.
    ASSERT_EQ(lines.size(), static_cast<size_t>(2 * kThreads * kEach));
    // The unset fields show up as "not-a-date-time", two spaces around an empty category, thread 0
    // and the bare place ":0 in ".
    const std::regex recordLine(R"(^not-a-date-time \[4\]  \(thread 0\): record \d\.\d+; i=\d+; at :0 in $)");
    const std::regex traceLine(R"(^<\d> trace \d+$)");
    for (const std::string& line : lines) {
        EXPECT_TRUE(std::regex_match(line, recordLine) || std::regex_match(line, traceLine)) << line;
    }
}

TEST_F(CoreOutput, TraceGoesToStandardErrorWithoutALogAndToTheSinkWhenSet) {
    testing::internal::CaptureStderr();
    debug::Trace(U("<1> <c> <3> to stderr\n"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "<1> <c> <3> to stderr\n");

    std::vector<std::string> captured;
    // The sink wins over both the log file and standard error. It refers to a local of this test,
    // so no trace may be written between the end of the test body and TearDown.
    testseams::SetTraceSink([&](const std::string& line) { captured.push_back(line); });
    UseLogFile();
    testing::internal::CaptureStderr();
    debug::Trace(U("to the sink\n"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(captured, std::vector<std::string>{"to the sink\n"});
    EXPECT_FALSE(std::filesystem::exists(logPath));
}

TEST_F(CoreOutput, TraceSettingsDecideByCategoryAndLevel) {
    struct Case {
        const char* rules;
        const char* category;
        int level;
        // When true, the rule's name must equal the category. When false, it may be just the
        // beginning of it, so "krocore" covers "krocore.StructuredLogging", while a rule longer
        // than the category still does not match.
        bool exact;
        bool expected;
    };
    // A rule is a name with an optional highest level; without one there is no upper bound. Names
    // are case-sensitive, spaces around the parts are ignored and "*" stands for any category. A
    // rule with an unreadable level or no name drops out alone and leaves its neighbours working.
    // In "krostorage:4,krostorage:2" the second rule does not narrow the first, so level 4 stays
    // on.
    const Case cases[] = {
        {"krostorage", "krostorage", 4, true, true},
        {"krostorage", "krostorage", INT_MAX, true, true},
        {"krostorage:3", "krostorage", 3, true, true},
        {"krostorage:3", "krostorage", 4, true, false},
        {"krostorage:-1", "krostorage", -1, true, true},
        {"krostorage", "krocore.StructuredLogging", 3, true, false},
        {"Krostorage", "krostorage", 3, true, false},
        {"krocore", "krocore.StructuredLogging", 3, true, false},
        {"krocore", "krocore.StructuredLogging", 3, false, true},
        {"krocore:2", "krocore.StructuredLogging", 3, false, false},
        {"krocore.StructuredLoggingX", "krocore.StructuredLogging", 3, false, false},
        {"*", "anything", 1000, true, true},
        {"*:3", "anything", 4, true, false},
        {" krostorage : 4 , krocore.StructuredLogging ", "krostorage", 4, true, true},
        {" krostorage : 4 , krocore.StructuredLogging ", "krocore.StructuredLogging", 9, true, true},
        {"a,b:1", "b", 1, true, true},
        {"a,b:1", "b", 2, true, false},
        {"krostorage:4,krostorage:2", "krostorage", 4, true, true},
        {"krostorage:abc", "krostorage", 1, true, false},
        {"krostorage:abc,krocore", "krocore", 1, true, true},
        {"krostorage:", "krostorage", 1, true, false},
        {":3", "", 1, true, false},
        {",,,", "krostorage", 1, true, false},
        {"", "krostorage", 1, true, false},
    };
    for (const Case& c : cases) {
        testseams::SetTraceSettings(c.rules);
        EXPECT_EQ(debug::TraceEnabled(U(c.category), c.level, c.exact), c.expected)
            << "'" << c.rules << "' " << c.category << " " << c.level << (c.exact ? " exact" : " prefix");
    }
}

TEST_F(CoreOutput, ChangeCountMovesWithTheSettingsAndCanBeForced) {
    const int32_t before = debug::TraceChangeCount();
    testseams::SetTraceSettings("krostorage");
    const int32_t after = debug::TraceChangeCount();
    EXPECT_NE(after, before);
    // Setting the same rules again still moves the count, so it tells that settings were made, not
    // that they differ.
    testseams::SetTraceSettings("krostorage");
    EXPECT_NE(debug::TraceChangeCount(), after);
    testseams::ForceTraceChangeCount(-1);
    EXPECT_EQ(debug::TraceChangeCount(), -1);
    EXPECT_TRUE(debug::TraceEnabled(U("krostorage"), 1, true));  // forcing leaves the settings alone
}

// KROCORE_TRACE is read once, at a process's first trace check, so the checks
// run in a fresh process: the death-test style "threadsafe" starts this
// program anew for the statement, with the variables set before it starts.
TEST(TraceEnvironment, ReadAtFirstUse) {
    // googletest restores its flags after each test, so the slower style stays with this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testsupport::ScopedEnv trace("KROCORE_TRACE", "krostorage:4,krocore.StructuredLogging");
    testsupport::ScopedEnv log("KROCORE_LOG_FILE", nullptr);
    // A failed expectation in the child would not reach this process, so the child collects its
    // findings as text and reports through its exit code, 0 or 1. The text on standard error
    // appears in the failure message, and the empty pattern accepts any output.
    EXPECT_EXIT(
        {
            std::string wrong;
            if (debug::TraceChangeCount() == -1) wrong += "the change count is -1; ";
            if (!debug::TraceEnabled(U("krostorage"), 4, true)) wrong += "krostorage 4 is off; ";
            if (debug::TraceEnabled(U("krostorage"), 5, true)) wrong += "krostorage 5 is on; ";
            if (!debug::TraceEnabled(U("krocore.StructuredLogging"), 3, true)) wrong += "StructuredLogging 3 is off; ";
            if (debug::TraceEnabled(U("other"), 3, true)) wrong += "other 3 is on; ";
            std::fputs(wrong.c_str(), stderr);
            std::_Exit(wrong.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(CoreOutput, AssertionHandlerRecordsQuietlyAndStopsOnlyWhenAsked) {
    // The message is passed in as "boom" with a newline, which is dropped here so that the trace
    // stays one line.
    const std::string traced = "<" + Tid() +
                               "> <krocore.assert> <3> Assertion failed: Logged an error., message: boom, file: "
                               "src/f.cpp, line: 12, function: void F()\n";
    struct Case {
        const char* traceRules;
        const char* breakValue;  // null: unset
        bool expectedStop;
        std::string expectedStderr;
    };
    // The assertion is traced at level 3, so a rule limited to 2 keeps it quiet. Of the values
    // tried only "1" asks for a stop; "0" and "yes" count like an unset variable. Tracing and
    // stopping are decided separately.
    const Case cases[] = {
        {"", nullptr, false, ""},
        {"krocore.assert", nullptr, false, traced},
        {"krocore.assert:2", nullptr, false, ""},
        {"*", "1", true, traced},
        {"", "0", false, ""},
        {"", "yes", false, ""},
    };
    for (const Case& c : cases) {
        testseams::SetTraceSettings(c.traceRules);
        if (c.breakValue) {
            testsupport::SetEnvironment("KROCORE_BREAK_ON_ASSERT", c.breakValue);
        } else {
            // Needed because the fixture clears only between tests: the "1" of one row would
            // otherwise still be set in a later one.
            testsupport::SetEnvironment("KROCORE_BREAK_ON_ASSERT", nullptr);
        }
        bool disabled = false;
        testing::internal::CaptureStderr();
        // The function only returns whether to stop, which is why the row with "1" can run here
        // without ending the test.
        const bool stop =
            debug::BreakAfterAssertDialog(disabled, "Logged an error.", U("boom\n"), "src/f.cpp", 12, "void F()", false);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expectedStderr) << c.traceRules;
        EXPECT_EQ(stop, c.expectedStop) << c.traceRules;
        EXPECT_FALSE(disabled);
    }
}

TEST_F(CoreOutput, AssertionGoesToTheLogFileWhenLoggingIsOn) {
    UseLogFile();
    bool disabled = false;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(debug::BreakAfterAssertDialog(disabled, "false", U("bad json\n"), "Src/lifted.cpp", 80, "bool D()", true));
    // With a log file the assertion is recorded even though no trace rule is set, and standard
    // error stays empty.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const std::vector<std::string> lines = Lines(LogText());
    ASSERT_EQ(lines.size(), 1u);
    const std::regex line =
        TimedLine("[assert] (thread " + Tid() + "): false; message=bad json; at Src/lifted.cpp:80 in bool D()");
    EXPECT_TRUE(std::regex_match(lines[0], line)) << lines[0];
}

TEST_F(CoreOutput, AssertionTraceLineGoesToTheLogFileLikeEveryTraceLine) {
    UseLogFile();
    testseams::SetTraceSettings("krocore.assert");
    bool disabled = false;
    testing::internal::CaptureStderr();
    debug::BreakAfterAssertDialog(disabled, "false", U("bad json\n"), "Src/lifted.cpp", 80, "bool D()", true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const std::vector<std::string> lines = Lines(LogText());
    // The record comes first and the trace line second. The first has a time and the log's form;
    // the second is written just as it would go to standard error.
    ASSERT_EQ(lines.size(), 2u) << LogText();
    EXPECT_EQ(lines[1], "<" + Tid() +
                            "> <krocore.assert> <3> Assertion failed: false, message: bad json, file: Src/lifted.cpp, "
                            "line: 80, function: bool D()");
}

TEST_F(CoreOutput, AssertSinkResultSilencesThePlace) {
    // The sink sees the message as given, with its newline, so the comparison has to include it.
    testseams::SetAssertSink([](const testseams::AssertCall& call) { return call.message == "silence\n"; });
    bool disabled = false;
    debug::BreakAfterAssertDialog(disabled, "c", U("keep\n"), "f", 1, "g", false);
    EXPECT_FALSE(disabled);
    debug::BreakAfterAssertDialog(disabled, "c", U("silence\n"), "f", 1, "g", false);
    // A true result from the sink sets the caller's flag; the false one before it left the flag
    // alone.
    EXPECT_TRUE(disabled);
}

// Takes a stack trace one call below the test, and tells where it returns to.
__attribute__((noinline)) unsigned long TraceBelow(void** frames, unsigned long count, unsigned long skip,
                                                   void** returnAddress) {
    // With a skip of 0 the first frame lies in this function and the second is the address it
    // returns to. That only holds while this function keeps a frame of its own, hence noinline.
    const unsigned long filled = debug::GenerateStackTrace(frames, count, skip);
    *returnAddress = __builtin_return_address(0);  // after the call, so it cannot be a tail call
    return filled;
}

TEST_F(CoreOutput, StackTraceStartsAtItsCallerAndSkipsFrames) {
    void* all[4] = {};
    void* skipped[4] = {};
    void* intoTest = nullptr;
    ASSERT_EQ(TraceBelow(all, 4, 0, &intoTest), 4u);
    for (void* frame : all) EXPECT_NE(frame, nullptr);
    EXPECT_EQ(all[1], intoTest);  // all[0] lies in TraceBelow, the caller
    // The second call sits at another place in the test and so returns to another address;
    // comparing with the first one would fail.
    void* again = nullptr;
    ASSERT_EQ(TraceBelow(skipped, 4, 1, &again), 4u);
    // Skipping one frame drops TraceBelow itself, which moves the return address from index 1 to
    // index 0.
    EXPECT_EQ(skipped[0], again);

    // The array is meant to be larger than the stack is deep, and is filled with a marker that is
    // no real return address, so that slots never written can be recognised.
    std::vector<void*> deep(500, reinterpret_cast<void*>(1));
    const unsigned long filled = debug::GenerateStackTrace(deep.data(), deep.size(), 0);
    ASSERT_GT(filled, 0u);
    // Must stop the test on failure, as the count is used as an index next and would otherwise
    // point past the end.
    ASSERT_LT(filled, deep.size());
    EXPECT_EQ(deep[filled], reinterpret_cast<void*>(1));  // the rest stays as it was
}
