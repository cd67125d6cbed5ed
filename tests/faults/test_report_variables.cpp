// KROCORE_TRACE and KROCORE_LOG_FILE on a run of the real tool over a damaged
// store: each variable alone, both, and neither. A store that cannot be
// opened at all (SQLite's failure, reported through SQLite's error log) and
// one whose properties row no longer matches its id (the storage layer's
// report) each leave their record and their trace line where the variables
// say, and nothing anywhere when neither is set.
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "faults/FaultFixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace faults;
using namespace testsupport;

struct ReportCase {
    const char* label;
    void (*damage)(const fs::path& project);
    std::string traceLine;  // the start of the trace line's category, level and message
    std::string record;     // the start of the log record after its time
};

const ReportCase kCases[] = {
    {"object database overwritten with random bytes",
     [](const fs::path& project) {
         std::mt19937 random(11);
         std::string bytes(fs::file_size(ObjectDatabase(project)), '\0');
         for (char& c : bytes) c = static_cast<char>(random());
         WriteFileBytes(ObjectDatabase(project), bytes);
     },
     "<sqlite> <4> SQLite error, code: 26", "[4] sqlite (thread "},
    {"object database truncated to half",
     [](const fs::path& project) {
         fs::resize_file(ObjectDatabase(project), fs::file_size(ObjectDatabase(project)) / 2);
     },
     "<sqlite> <4> SQLite error, code: 11", "[4] sqlite (thread "},
    {"properties row changed",
     [](const fs::path& project) {
         const ProcessResult result = RunProcess(
             {Sqlite3Program(), ObjectDatabase(project).string(),
              "UPDATE objects SET data = substr(data, 1, length(data) - 1) || X'01' WHERE type = 3 AND "
              "instr(data, CAST('\"name\"' AS BLOB)) > 0; SELECT changes();"});
         ASSERT_EQ(result.out, "1\n") << result.err;
     },
     "<krostorage> <4> Git operation error", "[4] krostorage (thread "},
};

struct Variables {
    const char* label;
    bool trace;
    bool log;
};

bool HasLineContaining(const std::string& text, const std::string& part) {
    for (const std::string& line : Lines(text))
        if (line.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(ReportVariables, TraceAndLogFileOfADamagedStoreRun) {
    const Variables settings[] = {
        {"neither", false, false},
        {"KROCORE_TRACE='*'", true, false},
        {"KROCORE_LOG_FILE", false, true},
        {"both: trace lines go to the log file", true, true},
    };
    for (const ReportCase& c : kCases) {
        for (const Variables& v : settings) {
            SCOPED_TRACE(std::string(c.label) + ", " + v.label);
            ToolHome home;
            const fs::path project = home.Hub() / "Damaged.kv2";
            MakeProject(project, {"--name", "Damaged", "--time", kOct4});
            ASSERT_NO_FATAL_FAILURE(c.damage(project));
            const fs::path logFile = home.Home() / "logs" / "tandrels.log";
            fs::create_directories(logFile.parent_path());

            std::map<std::string, std::string> environment = home.Environment();
            environment["KROCORE_TRACE"] = v.trace ? "*" : "";
            environment["KROCORE_LOG_FILE"] = v.log ? logFile.string() : "";
            const ProcessResult result = RunProcess({RecoveryBinary()}, kRecoverAll, environment);
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            ExpectNoSanitizerReport(result.err);
            EXPECT_TRUE(HasLineContaining(result.err, "Recovered 0 Tandrels.")) << result.err;

            // Trace lines go to standard error, unless a log file takes them.
            EXPECT_EQ(HasLineContaining(result.err, c.traceLine), v.trace && !v.log) << result.err;
            EXPECT_EQ(fs::exists(logFile), v.log) << "the log file is made only when named";
            if (!v.log) continue;
            const std::string log = ReadFileBytes(logFile);
            EXPECT_TRUE(HasLineContaining(log, "Z " + c.record)) << log;
            EXPECT_EQ(HasLineContaining(log, c.traceLine), v.trace) << log;
        }
    }
}
