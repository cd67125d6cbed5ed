// Damaged object databases: random bytes, truncated files and rows whose
// content no longer matches their id. Each damaged project is skipped (with or
// without an exception line), left exactly as it was, and the healthy
// projects around it are still recovered.
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "faults/FaultFixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace faults;
using namespace testsupport;

// Runs `sql` on `database` with the sqlite3 shell and expects it to change exactly one row.
void ChangeOneRow(const fs::path& database, const std::string& sql) {
    const ProcessResult result = RunProcess({Sqlite3Program(), database.string(), sql + "; SELECT changes();"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    ASSERT_EQ(result.out, "1\n") << "the damage did not hit exactly one row: " << sql;
}

// The last byte of the one row chosen by `where`, changed: the row's content
// then no longer hashes to its id, while its size still fits.
std::string ChangeLastByte(const std::string& where) {
    return "UPDATE objects SET data = substr(data, 1, length(data) - 1) || "
           "CASE WHEN substr(data, -1) = X'00' THEN X'01' ELSE X'00' END WHERE " +
           where;
}

// The row of the one blob that holds the session properties (every commit of
// the sample history shares it).
const char* const kPropertiesRow = "type = 3 AND instr(data, CAST('\"name\"' AS BLOB)) > 0";

// The row of the head commit, and that of its root tree.
std::string HeadCommitRow(const fs::path& project) {
    std::string head = ReadFileBytes(project / "git" / "refs" / "heads" / "production");
    head.erase(head.find_last_not_of("\n") + 1);
    return "oid = X'" + head + "'";
}
std::string HeadTreeRow(const fs::path& project) {
    // A commit's text begins with "tree " and the tree's id in hex.
    return "hex(oid) = upper(substr(CAST((SELECT data FROM objects WHERE " + HeadCommitRow(project) +
           ") AS TEXT), 6, 40))";
}

struct Damage {
    const char* folder;
    void (*apply)(const fs::path& project);
};

const Damage kDamages[] = {
    {"1 random bytes.kv2",
     [](const fs::path& project) {
         std::mt19937 random(7);
         std::string bytes(fs::file_size(ObjectDatabase(project)), '\0');
         for (char& c : bytes) c = static_cast<char>(random());
         WriteFileBytes(ObjectDatabase(project), bytes);
     }},
    {"2 truncated to half.kv2",
     [](const fs::path& project) {
         fs::resize_file(ObjectDatabase(project), fs::file_size(ObjectDatabase(project)) / 2);
     }},
    {"3 truncated to its first page.kv2",
     [](const fs::path& project) { fs::resize_file(ObjectDatabase(project), 4096); }},
    {"4 emptied.kv2", [](const fs::path& project) { fs::resize_file(ObjectDatabase(project), 0); }},
    {"5 properties row changed.kv2",
     [](const fs::path& project) { ChangeOneRow(ObjectDatabase(project), ChangeLastByte(kPropertiesRow)); }},
    {"6 root tree row changed.kv2",
     [](const fs::path& project) { ChangeOneRow(ObjectDatabase(project), ChangeLastByte(HeadTreeRow(project))); }},
    {"7 commit row changed.kv2",
     [](const fs::path& project) { ChangeOneRow(ObjectDatabase(project), ChangeLastByte(HeadCommitRow(project))); }},
    {"8 commit row size wrong.kv2",
     [](const fs::path& project) {
         ChangeOneRow(ObjectDatabase(project), "UPDATE objects SET size = size + 1 WHERE " + HeadCommitRow(project));
     }},
    // One page of zeros in the middle of the file: HEAD may still read, the
    // history does not, and SQLite's quick check tells before anything changes.
    {"8b page of zeros in the middle.kv2",
     [](const fs::path& project) {
         std::string bytes = ReadFileBytes(ObjectDatabase(project));
         const size_t page = 4096, middle = (bytes.size() / page / 2) * page;
         ASSERT_GT(bytes.size(), 4 * page);
         bytes.replace(middle, page, std::string(page, '\0'));
         WriteFileBytes(ObjectDatabase(project), bytes);
     }},
};

TEST(DamagedStore, DamagedProjectsAreSkippedUntouchedAndTheOthersRecovered) {
    ToolHome home;
    const fs::path first = home.Hub() / "0 healthy.kv2";
    const fs::path last = home.Hub() / "9 healthy.kv2";
    // Some history, so that the objects fill more than a page or two.
    const std::vector<std::string> options{"--time", kOct4, "--deleted", "--history", "20", "--history-bytes", "3000"};
    auto make = [&](const fs::path& project, const std::string& name) {
        std::vector<std::string> args{"--name", name};
        args.insert(args.end(), options.begin(), options.end());
        MakeProject(project, args);
    };
    make(first, "First");
    make(last, "Last");
    const ProjectBefore firstBefore = RecordProject(first);
    const ProjectBefore lastBefore = RecordProject(last);

    std::vector<std::map<std::string, std::string>> damagedBefore;
    for (const Damage& damage : kDamages) {
        const fs::path project = home.Hub() / damage.folder;
        make(project, "Damaged");
        SCOPED_TRACE(damage.folder);
        ASSERT_NO_FATAL_FAILURE(damage.apply(project));
        damagedBefore.push_back(Snapshot(project));
    }

    const ProcessResult result = home.Run(kRecoverAll);
    // A damaged project gets one line naming salvage, after the exception's
    // own line where its store cannot be opened at all; nothing else is
    // printed for it.
    std::istringstream lines(AfterBanner(result.err));
    std::string rest;
    std::set<std::string> reported, wayOn;
    for (std::string line; std::getline(lines, line);) {
        const std::string exceptionLine = "Caught an exception while working on ";
        bool ours = false;
        for (const Damage& damage : kDamages) {
            const std::string folder = (home.Hub() / damage.folder).string();
            if (line.rfind(exceptionLine + folder + " : ", 0) == 0) {
                EXPECT_TRUE(reported.insert(damage.folder).second) << "a second exception line: " << line;
                ours = true;
            } else if (line.rfind("    Not recovered (", 0) == 0 && line.find("tandrels-hub salvage") != std::string::npos &&
                       line.size() > folder.size() && line.compare(line.size() - folder.size(), folder.size(), folder) == 0) {
                EXPECT_TRUE(wayOn.insert(damage.folder).second) << "a second line: " << line;
                ours = true;
            }
        }
        if (!ours) rest += line + "\n";
    }
    EXPECT_EQ(wayOn.size(), std::size(kDamages)) << result.err;
    EXPECT_EQ(rest, kQuestions + "Recovering: First\nRecovering: Last\n" + Summary(2)) << result.err;

    for (size_t i = 0; i < std::size(kDamages); ++i) {
        SCOPED_TRACE(kDamages[i].folder);
        EXPECT_EQ(Snapshot(home.Hub() / kDamages[i].folder), damagedBefore[i]);
    }
    ExpectProject(first, firstBefore, Expectation::Recovered(false));
    ExpectProject(last, lastBefore, Expectation::Recovered(false));
    ExpectFsck(first, home.Home() / "export-first");
    ExpectFsck(last, home.Home() / "export-last");
}

}  // namespace
