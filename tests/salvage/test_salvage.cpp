// `tandrels-hub salvage`: for each kind of damage a store's file can suffer,
// salvage keeps at least every row SQLite's own recovery reads from the same
// file (and every row where only the file header is gone), invents nothing,
// moves production to the newest commit that survived whole, leaves a store
// that verify passes and git checks, keeps the damaged files byte for byte,
// and the recovery tool then recovers the project. Refusals, a sound store
// and a dry run change nothing.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "salvage/SalvageFixture.h"
#include "support/ChildProcess.h"
#include "support/HubFixture.h"
#include "support/TestSupport.h"
#include "support/ToolHome.h"

namespace {

using namespace salvagetest;
using testsupport::ObjectDatabase;
using testsupport::ProcessResult;
using testsupport::ReadFileBytes;
using testsupport::Snapshot;

const char* const kRecoverAll = "no\nyes\nno\n\n";

const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// With TANDRELS_SALVAGE_WINDOWS_HUB naming a Windows build of the hub tool
// (and TANDRELS_SALVAGE_WINE_RUN scripts/wine-run), salvage itself runs as
// that program under Wine, on the same folders by their Z: paths; everything
// else stays the Linux build's.
//
// Each run is killed after `limit`: damage that makes salvage loop for ever
// fails its case instead of holding up the whole suite.
const std::chrono::minutes kHubLimit(5);

ProcessResult Hub(const std::vector<std::string>& args, std::chrono::milliseconds limit = kHubLimit) {
    const char* windowsHub = Variable("TANDRELS_SALVAGE_WINDOWS_HUB");
    const char* wineRun = Variable("TANDRELS_SALVAGE_WINE_RUN");
    if (windowsHub && wineRun && args.at(0) == "salvage") {
        std::vector<std::string> argv{wineRun, windowsHub};
        for (const std::string& arg : args) {
            std::string shown = arg;
            if (!shown.empty() && shown[0] == '/') {
                for (char& c : shown) c = c == '/' ? '\\' : c;
                shown = "Z:" + shown;
            }
            argv.push_back(shown);
        }
        return testsupport::RunProcess(argv, "", {}, limit);
    }
    std::vector<std::string> argv{testsupport::HubBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::RunProcess(argv, "", {}, limit);
}

// What a run killed at its limit says of itself.
std::string Ended(const ProcessResult& result) {
    return result.exitStatus == 128 + 9 ? "killed: it had not ended within its limit\n" : "";
}

// A store of some 450 objects over about a hundred pages.
void MakeStore(const fs::path& project) {
    testsupport::MakeProject(project, {"--name", "Spot A", "--history", "150", "--history-bytes", "600"});
}

// A store of some 450 objects over 30 MiB: bodies that span overflow pages.
void MakeLargeStore(const fs::path& project) {
    testsupport::MakeProject(project, {"--name", "Spot A", "--history", "150", "--history-bytes", "200000"});
}

std::set<std::string> Keys(const std::map<std::string, int>& objects) {
    std::set<std::string> keys;
    for (const auto& entry : objects) keys.insert(entry.first);
    return keys;
}

// Names in the git folder with `part` in them.
std::vector<fs::path> EntriesWith(const fs::path& gitFolder, const std::string& part) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(gitFolder))
        if (entry.path().filename().string().find(part) != std::string::npos) found.push_back(entry.path());
    return found;
}

struct DamageCase {
    const char* what;
    std::function<void(const fs::path& database, uint32_t pageSize, uint32_t rootPage)> damage;
    bool everyRow;     // salvage must give back every row, whatever SQLite's own recovery reads
    int dropped = -1;  // rows salvage must drop as not matching their id (-1: any number)
    int lost = -1;     // rows salvage must lose, no more and no fewer (-1: any number)
    bool large = false;
};

const uint64_t kGiB = uint64_t(1) << 30;

TEST(Salvage, EachKindOfDamageKeepsWhatSurvivesAndTheToolRecoversTheProject) {
    const std::vector<DamageCase> cases = {
        {"four pages zeroed", [](const fs::path& db, uint32_t size, uint32_t) { OverwritePages(db, 40, 4, size, false); },
         false},
        {"the file cut short to 60%",
         [](const fs::path& db, uint32_t, uint32_t) { fs::resize_file(db, fs::file_size(db) * 6 / 10); }, false},
        {"the file header overwritten",
         [](const fs::path& db, uint32_t, uint32_t) { OverwriteBytes(db, 0, 100, true); }, true},
        // The page size is found from the pages, at either end of what SQLite allows.
        {"the header overwritten, pages of 512 bytes",
         [](const fs::path& db, uint32_t, uint32_t) {
             ChangePageSize(db, 512);
             OverwriteBytes(db, 0, 100, true);
         },
         true},
        {"the header overwritten, pages of 65536 bytes",
         [](const fs::path& db, uint32_t, uint32_t) {
             ChangePageSize(db, 65536);
             OverwriteBytes(db, 0, 100, true);
         },
         true},
        {"one page of random bytes", [](const fs::path& db, uint32_t size, uint32_t) { OverwritePages(db, 30, 1, size, true); },
         false},
        {"the table's root page zeroed",
         [](const fs::path& db, uint32_t size, uint32_t root) { OverwritePages(db, root, 1, size, false); }, true},
        {"a damaged journal beside it", [](const fs::path& db, uint32_t, uint32_t) { LeaveDamagedHotJournal(db); },
         false},
        // SQLite reads these rows well; only their ids tell that they are wrong.
        {"a body changed in place",
         [](const fs::path& db, uint32_t, uint32_t) {
             ChangeRows(db, "UPDATE objects SET data = CAST(replace(CAST(data AS TEXT), 'frame', 'FRAME') AS BLOB) "
                            "WHERE type = 3 AND CAST(data AS TEXT) LIKE 'autosave 75' || char(10) || '%'");
         },
         false, 1},
        {"a row's type changed",
         [](const fs::path& db, uint32_t, uint32_t) {
             ChangeRows(db, "UPDATE objects SET type = 3 WHERE rowid = "
                            "(SELECT rowid FROM objects WHERE type = 2 ORDER BY rowid LIMIT 1 OFFSET 80)");
         },
         false, 1},
        // SQLite's own recovery allocates what the cell claims, a gigabyte,
        // or gives up on the whole file when it cannot. Salvage leaves that
        // one cell out.
        {"a record claiming 1 GiB", [](const fs::path& db, uint32_t, uint32_t) { BendRecord(db, kGiB); }, false, 0, 1},
        {"a record claiming 4 GiB", [](const fs::path& db, uint32_t, uint32_t) { BendRecord(db, 4 * kGiB - 1); },
         false, 0, 1},
        // SQLite's recovery stops at a record wider than any table, on a
        // page no tree reaches, having read nothing of a table whose root
        // is lost; salvage reads the pages itself.
        {"a page holding a record of 2,098 fields and the table's root page zeroed",
         [](const fs::path& db, uint32_t size, uint32_t root) {
             OrphanWideRecord(db);
             OverwritePages(db, root, 1, size, false);
         },
         false},
        // What a failing disk does besides, each costing at most what it hit.
        {"cell pointers out of range",
         [](const fs::path& db, uint32_t size, uint32_t) {
             for (const uint32_t page : {20u, 35u, 50u}) OverwriteBytes(db, uint64_t(page - 1) * size + 8, 2, true);
         },
         false},
        {"a page count ten times the file's",
         [](const fs::path& db, uint32_t, uint32_t) {
             const std::string bytes = ReadFileBytes(db);
             const uint32_t pages = (uint32_t(uint8_t(bytes[28])) << 24 | uint32_t(uint8_t(bytes[29])) << 16 |
                                     uint32_t(uint8_t(bytes[30])) << 8 | uint8_t(bytes[31])) * 10;
             std::string header = bytes.substr(0, 100);
             for (int i = 0; i < 4; ++i) header[28 + i] = static_cast<char>(pages >> (24 - 8 * i));
             testsupport::WriteFileBytes(db, header + bytes.substr(100));
         },
         false},
        {"two pages swapped",
         [](const fs::path& db, uint32_t size, uint32_t) {
             std::string bytes = ReadFileBytes(db);
             for (uint32_t i = 0; i < size; ++i) std::swap(bytes[size * 29 + i], bytes[size * 44 + i]);
             testsupport::WriteFileBytes(db, bytes);
         },
         false},
        {"a sprayed 1%",
         [](const fs::path& db, uint32_t, uint32_t) {
             const uint64_t length = fs::file_size(db);
             for (uint64_t at = 4096; at + 64 <= length; at += 6400) OverwriteBytes(db, at, 64, true);
         },
         false},
        {"the file cut short to 95%",
         [](const fs::path& db, uint32_t, uint32_t) { fs::resize_file(db, fs::file_size(db) * 95 / 100); }, false},
        {"the header overwritten on a large store",
         [](const fs::path& db, uint32_t, uint32_t) { OverwriteBytes(db, 0, 100, true); }, true, -1, -1, true},
        // Loops a disk can make of a page's pointers: each is followed at
        // most once, and costs at most what it cut off. A looping overflow
        // chain costs its one body: the pages past the loop are named by
        // nothing else. In pages of 4096 bytes every full overflow page of
        // a sample body holds the same bytes, so that a loop would read back
        // the right body; in pages of 8192 no two in a row do.
        {"an overflow chain looping back to its own page, pages of 8192 bytes",
         [](const fs::path& db, uint32_t, uint32_t) {
             ChangePageSize(db, 8192);
             LoopOverflowChain(db, true);
         },
         false, 1, -1, true},
        {"an overflow chain looping back to its first page, pages of 8192 bytes",
         [](const fs::path& db, uint32_t, uint32_t) {
             ChangePageSize(db, 8192);
             LoopOverflowChain(db, false);
         },
         false, 1, -1, true},
        // The table's pages are all whole: every row is kept.
        {"a freelist trunk naming itself as the next", [](const fs::path& db, uint32_t, uint32_t) { LoopFreelist(db); },
         true},
        {"the root's right-most pointer naming the root",
         [](const fs::path& db, uint32_t, uint32_t root) { PointChild(db, root, -1, root); }, true},
        // Pages of 512 bytes make a b-tree of three levels, with interior pages below the root.
        {"an interior page's child naming its parent, pages of 512 bytes",
         [](const fs::path& db, uint32_t, uint32_t) {
             ChangePageSize(db, 512);
             const std::vector<InteriorPage> interior = InteriorPagesOf(db, RootPageOfObjects(db));
             ASSERT_GT(interior.size(), 1u);
             PointChild(db, interior[1].page, 0, interior[1].parent);
         },
         true},
        {"the table's interior pages zeroed, pages of 512 bytes",
         [](const fs::path& db, uint32_t, uint32_t) {
             ChangePageSize(db, 512);
             const std::vector<InteriorPage> interior = InteriorPagesOf(db, RootPageOfObjects(db));
             ASSERT_GT(interior.size(), 1u);
             for (const InteriorPage& page : interior) OverwritePages(db, page.page, 1, 512, false);
         },
         true},
        // The first tenth still holds the oldest commits whole, so this is
        // salvaged, not refused.
        {"the file cut short to 10%",
         [](const fs::path& db, uint32_t, uint32_t) { fs::resize_file(db, fs::file_size(db) / 10); }, false},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ToolHome home;
        const fs::path project = home.Hub() / "Spot A";
        const fs::path database = ObjectDatabase(project);
        c.large ? MakeLargeStore(project) : MakeStore(project);
        const fs::path original = home.Home() / "original.git";
        ASSERT_TRUE(testsupport::ExpectFsck(project, original));
        const std::map<std::string, int> before = StoreObjects(database);
        const std::string oldValue = testsupport::ShowStore(project).production;
        ASSERT_GT(before.size(), 400u);

        c.damage(database, PageSize(database), RootPageOfObjects(database));
        const std::string damagedBytes = ReadFileBytes(database);
        const std::string journalBytes =
            fs::exists(database.string() + "-journal") ? ReadFileBytes(database.string() + "-journal") : "";
        const std::set<std::string> reference = ReferenceRecovery(database);

        const ProcessResult salvaged = Hub({"salvage", project.string()});
        ASSERT_EQ(salvaged.exitStatus, 0) << Ended(salvaged) << salvaged.out << salvaged.err;
        testsupport::ExpectNoSanitizerReport(salvaged.err);

        // Nothing invented: every object kept was in the store; at least what
        // SQLite's own recovery reads is kept.
        const std::map<std::string, int> after = StoreObjects(database);
        const std::set<std::string> kept = Keys(after);
        for (const auto& [id, type] : after) {
            ASSERT_TRUE(before.count(id)) << id << " was never in the store";
            EXPECT_EQ(type, before.at(id)) << id;
        }
        for (const std::string& id : reference) {
            EXPECT_TRUE(kept.count(id)) << id << " was read by SQLite's recovery";
        }
        if (c.everyRow) {
            EXPECT_EQ(kept.size(), before.size());
        }
        if (c.lost >= 0) {
            EXPECT_EQ(kept.size(), before.size() - static_cast<size_t>(c.lost));
            EXPECT_NE(LineStarting(salvaged.out, "read: ")
                          .find("; " + std::to_string(c.lost) + " cell(s) of " + std::to_string(c.lost) + " page(s) left out"),
                      std::string::npos)
                << salvaged.out;
        }
        if (c.dropped >= 0) {
            EXPECT_EQ(kept.size(), before.size() - static_cast<size_t>(c.dropped) - static_cast<size_t>(std::max(c.lost, 0)));
            EXPECT_NE(LineStarting(salvaged.out, "rows: ").find(", " + std::to_string(c.dropped) + " dropped"),
                      std::string::npos)
                << salvaged.out;
        }
        EXPECT_NE(LineStarting(salvaged.out, "rows: ").find(" read, " + std::to_string(after.size()) + " kept, "),
                  std::string::npos)
            << salvaged.out;
        std::cout << "[ " << c.what << " ] SQLite's recovery " << reference.size() << ", salvage " << kept.size()
                  << " of " << before.size() << " objects\n";

        // The damaged files, kept byte for byte; no journal beside the new store.
        const std::vector<fs::path> damaged = EntriesWith(project / "git", "odb.sqlite3.damaged-");
        ASSERT_EQ(damaged.size(), 1u);
        EXPECT_EQ(ReadFileBytes(damaged[0]), damagedBytes);
        const std::vector<fs::path> journals = EntriesWith(project / "git", "-journal");
        if (!journalBytes.empty()) {
            ASSERT_EQ(journals.size(), 1u);
            EXPECT_NE(journals[0].filename().string().find(".damaged-"), std::string::npos) << journals[0];
            EXPECT_EQ(ReadFileBytes(journals[0]), journalBytes);
        } else {
            EXPECT_TRUE(journals.empty());
        }

        // Production on the newest whole commit, by the original's history.
        const std::string expected = ExpectedProduction(original, oldValue, kept);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(testsupport::ShowStore(project).production, expected);
        EXPECT_NE(LineStarting(salvaged.out, "production: was " + oldValue).find(expected), std::string::npos)
            << salvaged.out;

        const ProcessResult verify = Hub({"verify", project.string()});
        EXPECT_EQ(verify.exitStatus, 0) << verify.out;
        EXPECT_NE(LineStarting(verify.out, "salvaged: the damaged store is kept as git/odb.sqlite3.damaged-"), "")
            << verify.out;
        EXPECT_TRUE(testsupport::ExpectFsck(project, home.Home() / "salvaged.git"));

        home.Run(kRecoverAll);
        const testsupport::StoreState recovered = testsupport::ShowStore(project);
        EXPECT_EQ(recovered.parent, expected);
        EXPECT_NE(recovered.message.find("Tandrels Recovery"), std::string::npos) << recovered.message;
        EXPECT_TRUE(fs::exists(project / "pre_recovery_sync.sqlite3"));
        EXPECT_EQ(Hub({"verify", project.string()}).exitStatus, 0);
    }
}

// A lost middle of the history: the store's history ends at the commit whose
// parent went, in git/shallow, which verify, the export and git follow.
TEST(Salvage, HistoryEndsWhereParentsWereLost) {
    testsupport::TempDir temp;
    const fs::path project = temp.Path() / "Spot A";
    MakeStore(project);
    const fs::path original = temp.Path() / "original.git";
    ASSERT_TRUE(testsupport::ExpectFsck(project, original));
    const fs::path database = ObjectDatabase(project);
    OverwritePages(database, 40, 4, PageSize(database), false);

    ASSERT_EQ(Hub({"salvage", project.string()}).exitStatus, 0);
    const std::string shallow = ReadFileBytes(project / "git" / "shallow");
    const std::vector<std::string> ids = testsupport::Lines(shallow);
    ASSERT_FALSE(ids.empty());
    const std::set<std::string> kept = Keys(StoreObjects(database));
    for (const std::string& id : ids) {
        ASSERT_TRUE(kept.count(id)) << id;
        // Its parent is gone, or kept without all of its tree.
        const std::vector<std::string> parents =
            testsupport::Lines(testsupport::RunGit(original, {"rev-parse", id + "^"}).out);
        ASSERT_EQ(parents.size(), 1u);
        EXPECT_TRUE(!kept.count(parents[0]) || ExpectedProduction(original, parents[0], kept) != parents[0]);
    }
    const ProcessResult verify = Hub({"verify", project.string()});
    EXPECT_EQ(verify.exitStatus, 0) << verify.out;
    EXPECT_NE(LineStarting(verify.out, "history ends at " + std::to_string(ids.size()) + " commit(s)"), "")
        << verify.out;
    const fs::path exported = temp.Path() / "salvaged.git";
    ASSERT_TRUE(testsupport::ExpectFsck(project, exported));
    EXPECT_EQ(ReadFileBytes(exported / "shallow"), shallow);
}

// Where SQLite's recovery stops, salvage says why in SQLite's own words,
// keeps what the recovery wrote before it stopped, and reads the private
// copy page by page: only the rows of the page it stopped at are lost.
TEST(Salvage, WhereSQLitesRecoveryStopsTheCopyIsReadPageByPage) {
    testsupport::TempDir temp;
    const fs::path project = temp.Path() / "Spot A";
    MakeStore(project);
    const fs::path database = ObjectDatabase(project);
    const size_t before = StoreObjects(database).size();
    const uint32_t lost = OrphanWideRecord(database);
    ASSERT_GT(lost, 0u);

    const ProcessResult salvaged = Hub({"salvage", project.string()});
    ASSERT_EQ(salvaged.exitStatus, 0) << salvaged.out << salvaged.err;
    EXPECT_EQ(StoreObjects(database).size(), before - lost);
    const std::string kept = std::to_string(before - lost);
    EXPECT_NE(LineStarting(salvaged.out, "read: ")
                  .find("; SQLite's recovery stopped after " + kept +
                        " row(s): too many columns on lost_and_found; salvage read the copy page by page instead: " +
                        kept + " row(s) of "),
              std::string::npos)
        << salvaged.out;
    EXPECT_NE(LineStarting(salvaged.out, "rows: ").find(", " + kept + " read twice"), std::string::npos)
        << salvaged.out;

    // On a terminal the pages read one by one are counted as the recovery's are.
    const fs::path another = temp.Path() / "Spot B";
    MakeStore(another);
    ASSERT_GT(OrphanWideRecord(ObjectDatabase(another)), 0u);
    const std::string command = "'" + std::string(testsupport::HubBinary()) + "' salvage '" + another.string() + "'";
    const ProcessResult onTerminal = testsupport::RunProcess({"/usr/bin/script", "-qec", command, "/dev/null"});
    ASSERT_EQ(onTerminal.exitStatus, 0) << onTerminal.out << onTerminal.err;
    const std::string shown = onTerminal.out.substr(0, onTerminal.out.find("salvage of "));
    EXPECT_NE(shown.find("\rreading page by page: "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" pages read"), std::string::npos) << shown;
}

TEST(Salvage, DryRunPrintsThePlanAndChangesNothing) {
    testsupport::TempDir temp;
    const fs::path project = temp.Path() / "Spot A";
    MakeStore(project);
    const fs::path database = ObjectDatabase(project);
    fs::resize_file(database, fs::file_size(database) * 6 / 10);
    const auto before = Snapshot(project);

    const ProcessResult plan = Hub({"salvage", project.string(), "--dry-run"});
    ASSERT_EQ(plan.exitStatus, 0) << plan.err;
    EXPECT_EQ(Snapshot(project), before);
    EXPECT_NE(LineStarting(plan.out, "would keep the damaged store as git/odb.sqlite3.damaged-"), "") << plan.out;

    // The plan is what the real run then does.
    const ProcessResult done = Hub({"salvage", project.string()});
    ASSERT_EQ(done.exitStatus, 0) << done.err;
    for (const char* prefix : {"rows: ", "commits: ", "history: "})
        EXPECT_EQ(LineStarting(plan.out, prefix), LineStarting(done.out, prefix));
    const std::string moved = testsupport::ShowStore(project).production;
    EXPECT_NE(LineStarting(plan.out, "production: ").find(", would be " + moved), std::string::npos) << plan.out;
}

TEST(Salvage, RefusesWithNothingChangedAndLeavesASoundStoreAlone) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& project)> make;
        int status;
        const char* says;
        bool readsNothing = false;  // SQLite's own recovery reads no object from its store either
    };
    const auto damagedStore = [](const fs::path& project) {
        MakeStore(project);
        OverwriteBytes(ObjectDatabase(project), 0, 100, true);
    };
    const std::vector<Case> cases = {
        {"a folder that is not a project", [](const fs::path& p) { fs::create_directories(p / "media"); }, 1,
         "it is not a project folder: it has no git folder"},
        {"a git folder without a repository", [](const fs::path& p) { fs::create_directories(p / "git"); }, 1,
         "it is not a project folder: its git folder holds no repository"},
        {"no store",
         [&](const fs::path& p) {
             damagedStore(p);
             fs::remove(ObjectDatabase(p));
         },
         1, "there is no store in it (no git/odb.sqlite3)"},
        {"production's lock held",
         [&](const fs::path& p) {
             damagedStore(p);
             testsupport::WriteFileBytes(p / "git" / "refs" / "heads" / "production.lock", "");
         },
         1, "git/refs/heads/production.lock is there"},
        // Nothing in these files is a page of SQLite's: refused having read a sample.
        {"a file of random bytes in place of the store",
         [](const fs::path& p) {
             MakeStore(p);
             OverwriteBytes(ObjectDatabase(p), 0, fs::file_size(ObjectDatabase(p)), true);
         },
         1, "git/odb.sqlite3 holds nothing SQLite can read", true},
        {"a text file in place of the store",
         [](const fs::path& p) {
             MakeStore(p);
             std::string text;
             for (int i = 0; text.size() < 400000; ++i)
                 text += "autosave " + std::to_string(i) + ": frame " + std::to_string(i * 7 % 900) + " of 900 kept\n";
             testsupport::WriteFileBytes(ObjectDatabase(p), text);
         },
         1, "git/odb.sqlite3 holds nothing SQLite can read", true},
        {"a sound store", [](const fs::path& p) { MakeStore(p); }, 0, "is sound: nothing to salvage"},
        {"a sound store with a killed writer's journal",
         [](const fs::path& p) {
             MakeStore(p);
             LeaveHotJournal(ObjectDatabase(p));
         },
         0, "holds an interrupted write that SQLite rolls back the next time it is opened for writing; rolled back, "
            "it is sound: nothing to salvage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir temp;
        const fs::path project = temp.Path() / "Spot A";
        c.make(project);
        const auto before = Snapshot(project);
        if (c.readsNothing) {
            EXPECT_TRUE(ReferenceRecovery(ObjectDatabase(project)).empty());
        }
        // A refusal reads a sample of the file at most: it comes quickly.
        const ProcessResult result = Hub({"salvage", project.string()}, std::chrono::minutes(1));
        EXPECT_EQ(result.exitStatus, c.status) << Ended(result) << result.out << result.err;
        testsupport::ExpectNoSanitizerReport(result.err);
        EXPECT_NE((result.out + result.err).find(c.says), std::string::npos) << result.out << result.err;
        if (c.status != 0) {
            EXPECT_NE(result.err.find("nothing was changed"), std::string::npos) << result.err;
        }
        EXPECT_EQ(Snapshot(project), before);
    }
}

TEST(Salvage, StatusNamesSalvageForADamagedStore) {
    testsupport::TempDir temp;
    const fs::path project = temp.Path() / "Spot A";
    MakeStore(project);
    OverwriteBytes(ObjectDatabase(project), 0, 100, true);
    const ProcessResult status = Hub({"status", temp.Path().string()});
    ASSERT_EQ(status.exitStatus, 0);
    const std::string line = LineStarting(status.out, "Spot A: ");
    EXPECT_NE(line.find("store is damaged"), std::string::npos) << status.out;
    EXPECT_NE(line.find("tandrels-hub salvage"), std::string::npos) << status.out;
}

}  // namespace

namespace {

// While a run of the tool holds the hub (here it waits at its first
// question), salvage refuses and changes nothing: the run may be working on
// this very folder.
TEST(Salvage, RefusedWhileARecoveryRunsOnTheHub) {
    testsupport::ToolHome home;
    const fs::path project = home.Hub() / "Spot A.kv2";
    MakeStore(project);
    OverwriteBytes(ObjectDatabase(project), 0, 100, true);
    const auto before = Snapshot(project);
    testsupport::ChildProcess run({testsupport::RecoveryBinary()}, home.Environment(), "", true);
    ASSERT_TRUE(run.WaitFor(testsupport::ChildProcess::Stream::kErr, "(Yes/No): ", std::chrono::seconds(20)))
        << run.Err();
    const ProcessResult refused = Hub({"salvage", project.string()});
    EXPECT_EQ(refused.exitStatus, 1) << refused.out << refused.err;
    EXPECT_NE(refused.err.find("a recovery is running on this hub"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("nothing was changed"), std::string::npos) << refused.err;
    EXPECT_EQ(Snapshot(project), before);
    ASSERT_TRUE(run.Kill());
}

}  // namespace

namespace {

// This process's AddressSanitizer options, and `option`.
std::string AsanOptionsWith(const char* option) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return std::string(asan && *asan ? std::string(asan) + ":" : "") + option;
}

// The hub tool run as a child with its peak memory; freed memory is handed
// back at once under AddressSanitizer, whose quarantine would otherwise count
// every byte ever allocated.
MeasuredRun MeasuredSalvage(const fs::path& project, const fs::path& temporaryFolder) {
    return RunMeasured({testsupport::HubBinary(), "salvage", project.string()},
                       {{"ASAN_OPTIONS", AsanOptionsWith("quarantine_size_mb=0")}, {"TMPDIR", temporaryFolder.string()}});
}

// Memory grows with the work, not with the file: a lost header, or an
// overflow chain that loops, costs what four lost pages cost on the same
// store, a record that claims a gigabyte costs nothing, and a file with no
// page of SQLite's is refused having read a sample of it, with nothing left
// in the temporary folder.
TEST(Salvage, MemoryFollowsTheWorkNotTheFile) {
    const uint64_t kSlackKiB = 8 * 1024;
    struct Run {
        const char* what;
        void (*make)(const fs::path&);
        std::function<void(const fs::path&)> damage;
        int status;
        MeasuredRun result;
    };
    std::vector<Run> runs = {
        {"a large store, four pages zeroed", MakeLargeStore,
         [](const fs::path& db) { OverwritePages(db, 200, 4, PageSize(db), false); }, 0, {}},
        {"a large store, its header overwritten", MakeLargeStore,
         [](const fs::path& db) { OverwriteBytes(db, 0, 100, true); }, 0, {}},
        {"a large store, an overflow chain looping back to its own page", MakeLargeStore,
         [](const fs::path& db) { LoopOverflowChain(db, true); }, 0, {}},
        {"a store, four pages zeroed", MakeStore,
         [](const fs::path& db) { OverwritePages(db, 40, 4, PageSize(db), false); }, 0, {}},
        {"a store, a record claiming 1 GiB", MakeStore, [](const fs::path& db) { BendRecord(db, kGiB); }, 0, {}},
        {"an empty store", MakeStore, [](const fs::path& db) { fs::resize_file(db, 0); }, 1, {}},
        {"512 MiB of zeros", MakeStore,
         [](const fs::path& db) {
             fs::resize_file(db, 0);
             fs::resize_file(db, 512 * uint64_t(1) << 20);  // sparse: no disk needed
         },
         1, {}},
    };
    for (Run& run : runs) {
        SCOPED_TRACE(run.what);
        testsupport::TempDir temp;
        const fs::path project = temp.Path() / "Spot A";
        run.make(project);
        run.damage(ObjectDatabase(project));
        const fs::path scratch = temp.Path() / "tmp";
        fs::create_directory(scratch);
        run.result = MeasuredSalvage(project, scratch);
        EXPECT_EQ(run.result.exitStatus, run.status) << run.result.out << run.result.err;
        testsupport::ExpectNoSanitizerReport(run.result.err);
        // Its private copies went with it.
        EXPECT_TRUE(fs::is_empty(scratch)) << fs::directory_iterator(scratch)->path();
        std::cout << "[ " << run.what << " ] peak " << run.result.peakKiB / 1024 << " MiB\n";
    }
    EXPECT_LE(runs[1].result.peakKiB, runs[0].result.peakKiB + kSlackKiB);
    EXPECT_LE(runs[2].result.peakKiB, runs[0].result.peakKiB + kSlackKiB);
    EXPECT_LE(runs[4].result.peakKiB, runs[3].result.peakKiB + kSlackKiB);
    EXPECT_LE(runs[6].result.peakKiB, runs[5].result.peakKiB + kSlackKiB);
    EXPECT_NE(runs[6].result.err.find("holds nothing SQLite can read"), std::string::npos) << runs[6].result.err;
}

// On a terminal salvage says how far it is on one line that it rewrites and
// wipes before its report; into a pipe it writes the report alone.
TEST(Salvage, ShowsProgressOnATerminalOnly) {
    testsupport::TempDir temp;
    const fs::path terminal = temp.Path() / "Spot A", piped = temp.Path() / "Spot B";
    for (const fs::path& project : {terminal, piped}) {
        MakeStore(project);
        OverwritePages(ObjectDatabase(project), 40, 4, PageSize(ObjectDatabase(project)), false);
    }
    // script(1) runs the command on a pseudo-terminal of its own.
    std::string command = "'" + std::string(testsupport::HubBinary()) + "' salvage '" + terminal.string() + "'";
    const ProcessResult onTerminal = testsupport::RunProcess({"/usr/bin/script", "-qec", command, "/dev/null"});
    ASSERT_EQ(onTerminal.exitStatus, 0) << onTerminal.out << onTerminal.err;
    const ProcessResult onPipe = Hub({"salvage", piped.string()});
    ASSERT_EQ(onPipe.exitStatus, 0) << onPipe.out << onPipe.err;

    // The terminal turns each "\n" into "\r\n"; a "\r" before anything else
    // goes back over the line.
    std::string shown = onTerminal.out;
    for (size_t at; (at = shown.find("\r\n")) != std::string::npos;) shown.replace(at, 2, "\n");
    const size_t report = shown.find("salvage of ");
    ASSERT_NE(report, std::string::npos) << shown;
    const std::string before = shown.substr(0, report);
    EXPECT_NE(before.find("\rSQLite's recovery: "), std::string::npos) << before;
    EXPECT_NE(before.find(" pages read"), std::string::npos) << before;
    // Wiped: back to the start, blanks, back again, and then the report.
    EXPECT_EQ(before.back(), '\r') << before;
    EXPECT_EQ(before.find('\n'), std::string::npos) << before;
    const std::string after = shown.substr(report);
    EXPECT_EQ(after.find('\r'), std::string::npos) << after;
    for (const char* prefix : {"rows: ", "commits: ", "history: "})
        EXPECT_EQ(LineStarting(after, prefix), LineStarting(onPipe.out, prefix)) << prefix;

    EXPECT_EQ(onPipe.out.find('\r'), std::string::npos) << onPipe.out;
    EXPECT_EQ(onPipe.out.rfind("salvage of ", 0), 0u) << onPipe.out;
}

}  // namespace

namespace {

// The private copies of a damaged store are the user's alone: every folder
// salvage makes in the temporary folder is 0700, every file in it 0600
// before a byte is written (created so, or narrowed right after), and
// nothing stays once salvage ends. Seen through strace, as the calls are
// made, since the folder is gone by the time salvage returns.
TEST(Salvage, PrivateCopiesAreTheUsersAlone) {
    testsupport::TempDir temp;
    const fs::path project = temp.Path() / "Spot A";
    MakeStore(project);
    OverwritePages(ObjectDatabase(project), 40, 4, PageSize(ObjectDatabase(project)), false);
    const fs::path scratch = temp.Path() / "tmp";
    fs::create_directory(scratch);
    const fs::path trace = temp.Path() / "trace";
    const ProcessResult run = testsupport::RunProcess(
        {"/usr/bin/strace", "-f", "-qq", "-s", "4096", "-o", trace.string(), "-e",
         "trace=mkdir,mkdirat,open,openat,chmod,fchmod,fchmodat", testsupport::HubBinary(), "salvage", project.string()},
        // LeakSanitizer cannot run under ptrace.
        "", {{"TMPDIR", scratch.string()}, {"ASAN_OPTIONS", AsanOptionsWith("detect_leaks=0")}});
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;

    const std::string inside = scratch.string() + "/";
    const std::regex made(R"re(mkdir(?:at)?\((?:AT_FDCWD, )?"([^"]+)", (0[0-7]+)\) = 0)re");
    const std::regex created(R"re(open(?:at)?\((?:AT_FDCWD, )?"([^"]+)", ([A-Z_|]+), (0[0-7]+)\) = \d+)re");
    const std::regex narrowed(R"re((?:f)?chmod(?:at)?\((?:AT_FDCWD, )?"([^"]+)", (0[0-7]+)\) = 0)re");
    std::set<std::string> folders, files, ownersOnly;
    for (const std::string& line : testsupport::Lines(ReadFileBytes(trace))) {
        std::smatch m;
        if (std::regex_search(line, m, made) && m[1].str().rfind(inside, 0) == 0) {
            folders.insert(m[1]);
            EXPECT_EQ(m[2].str(), "0700") << line;
        } else if (std::regex_search(line, m, created) && m[1].str().rfind(inside, 0) == 0 &&
                   m[2].str().find("O_CREAT") != std::string::npos) {
            files.insert(m[1]);
            if (m[3].str() == "0600") ownersOnly.insert(m[1]);
        } else if (std::regex_search(line, m, narrowed) && m[1].str().rfind(inside, 0) == 0) {
            const bool folder = folders.count(m[1]) > 0;
            EXPECT_TRUE(folder || files.count(m[1])) << "changed before it was made: " << line;
            EXPECT_EQ(m[2].str(), folder ? "0700" : "0600") << line;
            if (!folder) ownersOnly.insert(m[1]);
        }
    }
    EXPECT_FALSE(folders.empty()) << ReadFileBytes(trace);
    EXPECT_GE(files.size(), 2u) << ReadFileBytes(trace);  // the copy and what SQLite's recovery wrote, at least
    for (const std::string& file : files) EXPECT_TRUE(ownersOnly.count(file)) << file << " was never 0600";
    EXPECT_TRUE(fs::is_empty(scratch));
}

}  // namespace
