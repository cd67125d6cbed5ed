// The oracle itself (support/Healed.h), which every harness here trusts: on a
// hub the tool recovered it finds nothing, and each way a hub can fail to be
// healed, made by hand on a copy of that hub, it reports. A check that cannot
// fail would let every harness pass.
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "crash/Harness.h"
#include "support/Healed.h"
#include "support/HubFixture.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace crash;
using namespace testsupport;

// One way to spoil a recovered hub. The function edits the hub in place and gets the record taken
// before recovery, so a row can put old values back. The reported text is searched for as a
// substring of the joined problems, so further lines from the oracle don't fail the row.
struct Defect {
    const char* name;
    void (*make)(const fs::path& hub, const HubBefore& before);
    const char* reported;  // a part of the line that must say so
};

// Rows pair this folder with before.projects.at(0); the test asserts that they match before a row
// runs.
fs::path Alpha(const fs::path& hub) { return hub / "Alpha.kv2"; }

const Defect kDefects[] = {
    {"a set-aside original changed",
     [](const fs::path& hub, const HubBefore&) {
         WriteFileBytes(Alpha(hub) / "pre_recovery_deleted", "other bytes");
     },
     "the original \"deleted\""},
    {"an original given back",
     [](const fs::path& hub, const HubBefore&) {
         // The rename leaves the bytes as they were, so this row is about where the original lies,
         // not its content.
         fs::rename(Alpha(hub) / "pre_recovery_deleted", Alpha(hub) / "deleted");
     },
     "\"deleted\" is still in place"},
    {"a scratch file left",
     [](const fs::path& hub, const HubBefore&) { WriteFileBytes(Alpha(hub) / "version.partial-123", "half"); },
     "left over: version.partial-123"},
    {"a branch value left",
     [](const fs::path& hub, const HubBefore&) {
         WriteFileBytes(Alpha(hub) / "git" / "production.move-77", std::string(40, '1') + "\n");
     },
     "left over: git/production.move-77"},
    {"a branch lock left",
     [](const fs::path& hub, const HubBefore&) {
         WriteFileBytes(Alpha(hub) / "git" / "refs" / "heads" / "production.lock", std::string(40, '1') + "\n");
     },
     "left over: git/refs/heads/production.lock"},
    {"a journal left",
     [](const fs::path& hub, const HubBefore&) { WriteFileBytes(Alpha(hub) / "git" / "odb.sqlite3-journal", ""); },
     "left over: git/odb.sqlite3-journal"},
    {"a beta folder not renamed",
     [](const fs::path& hub, const HubBefore&) { fs::rename(hub / "Beta.kv2", hub / "Beta.kv"); },
     "the beta folder still has its name"},
    {"both names of a beta folder",
     [](const fs::path& hub, const HubBefore&) { fs::create_directory(hub / "Beta.kv"); },
     "both Beta.kv and Beta.kv2 are there"},
    {"production moved back",
     [](const fs::path& hub, const HubBefore& before) {
         // Only the branch goes back to its recorded id. The set-aside files stay, which makes the
         // project look stopped halfway.
         WriteFileBytes(Alpha(hub) / "git" / "refs" / "heads" / "production",
                        before.projects.at(0).store.production + "\n");
     },
     "is set aside, not recovered"},
    {"the version not written",
     [](const fs::path& hub, const HubBefore& before) {
         // The dereference relies on the test's assertion that Alpha had a version.
         WriteFileBytes(Alpha(hub) / "version", *before.projects.at(0).version);
     },
     "version is"},
    {"the info file missing",
     [](const fs::path& hub, const HubBefore&) { fs::remove(Alpha(hub) / "recovery_info.txt"); },
     "recovery_info.txt (absent)"},
    {"a damaged store",
     [](const fs::path& hub, const HubBefore&) {
         const fs::path store = ObjectDatabase(Alpha(hub));
         std::string bytes = ReadFileBytes(store);
         // Flips bytes 100, 107, 114 and so on. XOR with a nonzero value changes each byte it
         // touches, and the 100-byte SQLite header stays whole, so the damage lies in the content
         // behind it.
         for (size_t i = 100; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
         WriteFileBytes(store, bytes);
     },
     "tandrels-hub"},
    {"an entry no run makes in the hub",
     [](const fs::path& hub, const HubBefore&) { fs::create_directory(hub / "Stray"); },
     "the hub holds an entry no run should leave: Stray"},
};

TEST(Oracle, FindsNothingOnARecoveredHubAndEachDefectMadeByHand) {
    TempDir work;
    const fs::path templateHome = work.Path() / "template";
    fs::create_directories(HubOf(templateHome));
    std::string error;
    ASSERT_TRUE(MakeFourProjectHub(HubOf(templateHome), error)) << error;
    // A current folder with every original, and a beta: each defect is made in one of them.
    fs::remove_all(HubOf(templateHome) / "Gamma.kv");
    fs::remove_all(HubOf(templateHome) / "Delta.kv2");
    HubBefore before;
    // Recorded after the removals and before any run, so it covers just the folders left, with
    // their original bytes.
    ASSERT_TRUE(SnapshotHub(HubOf(templateHome), before, error)) << error;
    ASSERT_EQ(before.projects.at(0).folder, "Alpha.kv2");
    // The first two rows need a set-aside "deleted", and another dereferences the version.
    ASSERT_TRUE(before.projects.at(0).version && before.projects.at(0).deleted);

    const fs::path recovered = work.Path() / "recovered";
    // The tool runs on a copy, which keeps the template unrecovered for the checks below.
    CopyTree(templateHome, recovered);
    std::vector<std::string> problems;
    RunToEnd(recovered, problems);
    ASSERT_EQ(problems, std::vector<std::string>());
    // Must be empty before any damage, or a row could match a problem that was already there.
    ASSERT_EQ(HealProblems(HubOf(recovered), before), std::vector<std::string>());
    // The hub as made is untouched, and not healed.
    EXPECT_EQ(HealProblems(HubOf(templateHome), before, Expectation::Untouched()), std::vector<std::string>());
    // The same hub judged by the default expectation must fail, which shows that the expectation
    // matters.
    EXPECT_NE(HealProblems(HubOf(templateHome), before), std::vector<std::string>());

    // Each defect on a copy of its own, checked side by side.
    std::vector<std::string> found(std::size(kDefects));
    std::vector<std::thread> checks;
    for (size_t i = 0; i < std::size(kDefects); ++i) {
        const fs::path home = work.Path() / ("defect-" + std::to_string(i));
        CopyTree(recovered, home);
        // Copying and damaging happen on this thread; only the check runs beside the others.
        kDefects[i].make(HubOf(home), before);
        // The index and path are captured by value because they change or end with each pass while
        // the thread still runs. Each thread writes its own element of a vector sized beforehand,
        // so no lock is needed.
        checks.emplace_back([&, i, home] { found[i] = Joined(HealProblems(HubOf(home), before)); });
    }
    // Results may be read only after the joins, and destroying a joinable thread would end the
    // process.
    for (std::thread& check : checks) check.join();
    for (size_t i = 0; i < std::size(kDefects); ++i)
        EXPECT_NE(found[i].find(kDefects[i].reported), std::string::npos)
            << kDefects[i].name << ": not reported as \"" << kDefects[i].reported << "\"; the oracle said:\n"
            << found[i];
}

}  // namespace
