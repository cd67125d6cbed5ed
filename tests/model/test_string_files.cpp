
/*
 * Runs ReadStringFile, WriteStringFile and CopyStringFileNoReplace on real files in a temporary
 * folder. WriteFileBytes and ReadFileBytes prepare and check the raw bytes, so the functions under
 * test do not vouch for themselves. In the failure tests a ReportCapture is created after the
 * set-up and just before the call, and the test then expects one trace and one assert from it. A
 * failure is thus seen twice: in the returned false or empty text, and in the report.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Model/Utils.h"
#include "support/TestPlatform.h"
#include "support/ReportCapture.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using krocore::UTF8String;
using krocore::filesupport::File;
using testsupport::ReadFileBytes;
using testsupport::ReportCapture;
using testsupport::TempDir;
using testsupport::WriteFileBytes;
using WendraLocalHub::ReadStringFile;
using WendraLocalHub::WriteStringFile;

namespace {

// Passes the length along because the text may hold zero bytes: from the pointer alone, "a\0b\0"
// would come back as "a".
std::string ToStd(const krocore::utility::ImmutableString& s) { return std::string(s.Data(), s.Length()); }

}  // namespace

TEST(StringFiles, ReadGivesTheStoredBytesUnchanged) {
    TempDir dir;
    const std::string cases[] = {
        std::string("\xEF\xBB\xBF{\"a\":1}\r\n", 11),  // byte-order mark and CR LF stay
        std::string("a\0b\0", 4),                       // zero bytes stay
        std::string("x"),
    };
    for (const std::string& bytes : cases) {
        // The same file serves every case and the texts get shorter, so a leftover of the previous
        // case would show up as extra bytes.
        WriteFileBytes(dir.Path() / "f", bytes);
        EXPECT_EQ(ToStd(ReadStringFile(File(dir.Path() / "f"))), bytes);
    }
}

TEST(StringFiles, MissingAndEmptyFilesReadAsEmptyWithoutReport) {
    TempDir dir;
    ReportCapture capture("krocore.StructuredLogging");
    WriteFileBytes(dir.Path() / "empty", "");
    // A missing file is an ordinary result, not an error. The caller gets the same empty text as
    // for an empty file and cannot tell the two apart.
    EXPECT_EQ(ReadStringFile(File(dir.Path() / "missing")).Length(), 0u);
    EXPECT_EQ(ReadStringFile(File(dir.Path() / "empty")).Length(), 0u);
    // The capture was made before both reads, so these empty lists speak for the missing file and
    // the empty one together.
    EXPECT_TRUE(capture.traces.empty());
    EXPECT_TRUE(capture.asserts.empty());
}

TEST(StringFiles, WriteReplacesTheWholeContent) {
    TempDir dir;
    const fs::path path = dir.Path() / "version";
    struct Case {
        std::string before;
        std::string text;
    } cases[] = {
        {"a much longer earlier content", "short"},  // no tail of the old content
        {"old", ""},                                  // empty text leaves an empty file
        {"", std::string("z\0z", 3)},                 // zero bytes written
    };
    for (const Case& c : cases) {
        // The old content is on disk before the write. In the first case 29 bytes must shrink to
        // the 5 of "short".
        WriteFileBytes(path, c.before);
        // The size goes in with the pointer so that the zero byte in the third case does not end
        // the text early.
        ASSERT_TRUE(WriteStringFile(File(path), UTF8String(c.text.data(), c.text.size())));
        EXPECT_EQ(ReadFileBytes(path), c.text);
    }
}

TEST(StringFiles, WriteCreatesMissingFoldersAndFile) {
    TempDir dir;
    // Neither "a" nor "b" exists yet, so the write has to make two levels of folders before the
    // file.
    const fs::path path = dir.Path() / "a" / "b" / "recovery_info.txt";
    ASSERT_TRUE(WriteStringFile(File(path), UTF8String("line 1\nline 2")));
    EXPECT_EQ(ReadFileBytes(path), "line 1\nline 2");
}

TEST(StringFiles, WriteFailureIsReportedAndReturnsFalse) {
    TempDir dir;
    // A folder where the file should be makes every way of writing it fail,
    // also for root.
    fs::create_directory(dir.Path() / "taken");
    ReportCapture capture("krocore.StructuredLogging");
    EXPECT_FALSE(WriteStringFile(File(dir.Path() / "taken"), UTF8String("text")));
    // Has to be an ASSERT, since the next line takes the first element.
    ASSERT_EQ(capture.traces.size(), 1u);
    const std::string& line = capture.traces[0];
    const std::string expectedStart = "Caught exception attempting to create and write to a file, exception: ";
    // Searches for fixed pieces instead of comparing the whole line, because the exception text
    // between them depends on the platform.
    EXPECT_NE(line.find("> <krocore.StructuredLogging> <3> " + expectedStart), std::string::npos) << line;
    // The newline right after the path shows that the path ends the line.
    EXPECT_NE(line.find(", path: " + (dir.Path() / "taken").string() + "\n"), std::string::npos) << line;
    ASSERT_EQ(capture.asserts.size(), 1u);
    EXPECT_EQ(capture.asserts[0].condition, "Logged an error.");
    // The assert carries only the fixed sentence; the exception and the path appear in the trace
    // alone.
    EXPECT_EQ(capture.asserts[0].message, "Caught exception attempting to create and write to a file\n");
    // Compared as one text, so changing the return type, namespace or parameters of
    // WriteStringFile means changing this string too.
    EXPECT_EQ(capture.asserts[0].function,
              "bool WendraLocalHub::WriteStringFile(krocore::filesupport::File, const krocore::UTF8String &)");
    EXPECT_EQ(capture.asserts[0].file, "Inc/Model/Utils.cpp");
}

TEST(StringFiles, ReadFailureIsReportedAndReturnsEmpty) {
    if (!testsupport::ModesDenyAccess()) GTEST_SKIP() << "root reads unreadable files (Windows has no such modes)";
    TempDir dir;
    const fs::path path = dir.Path() / "locked";
    WriteFileBytes(path, "secret");
    // The rights go only after the content is written. The file exists but cannot be opened, which
    // unlike a missing file must be reported.
    fs::permissions(path, fs::perms::none);
    ReportCapture capture("krocore.StructuredLogging");
    EXPECT_EQ(ReadStringFile(File(path)).Length(), 0u);
    ASSERT_EQ(capture.traces.size(), 1u);
    EXPECT_NE(capture.traces[0].find("Caught exception attempting to read from file, exception: "), std::string::npos);
    EXPECT_NE(capture.traces[0].find(", path: " + path.string() + "\n"), std::string::npos);
    ASSERT_EQ(capture.asserts.size(), 1u);
    EXPECT_EQ(capture.asserts[0].function,
              "krocore::utility::ImmutableString WendraLocalHub::ReadStringFile(const krocore::filesupport::File &)");
}

// The copy's report says which side failed: reading the source, or writing the copy.
TEST(StringFiles, CopyFailuresReportTheSideThatFailed) {
    struct Case {
        const char* what;
        bool fifoSource;   // the source is a FIFO, which is never opened
        bool missingFolder; // the copy goes into a folder that does not exist
        std::string message;
        std::string pathOf;  // "from" or "to"
    };
    const std::vector<Case> cases = {
        {"source cannot be read", true, false, "Caught exception attempting to read from file", "from"},
        {"copy cannot be written", false, true, "Caught exception attempting to create and write to a file", "to"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Leaves out this row only; the row for the unwritable copy still runs.
        if (c.fifoSource && !testsupport::PlatformHasFifos()) continue;
        TempDir dir;
        const fs::path from = dir.Path() / "version";
        // "gone" is never created. Unlike WriteStringFile, the copy does not make missing folders,
        // so this makes the writing side fail.
        const fs::path to = c.missingFolder ? dir.Path() / "gone" / "pre_recovery_version" : dir.Path() / "pre_recovery_version";
        if (c.fifoSource) ASSERT_TRUE(testsupport::MakeFifo(from));
        else WriteFileBytes(from, "{\"dataModel\":1}");
        ReportCapture capture("krocore.StructuredLogging");
        EXPECT_FALSE(WendraLocalHub::CopyStringFileNoReplace(File(from), File(to)));
        // One trace only: a source that cannot be read must not bring a second report about the
        // copy.
        ASSERT_EQ(capture.traces.size(), 1u);
        EXPECT_NE(capture.traces[0].find(c.message + ", exception: "), std::string::npos) << capture.traces[0];
        const fs::path named = c.pathOf == "from" ? from : to;
        EXPECT_NE(capture.traces[0].find(", path: " + named.string() + "\n"), std::string::npos) << capture.traces[0];
        ASSERT_EQ(capture.asserts.size(), 1u);
        EXPECT_EQ(capture.asserts[0].message, c.message + "\n");
    }
}
