// Odd and hostile entries in a project folder, under the names the tool reads,
// writes and renames: links to files and folders outside the project, dangling
// links, hard links, FIFOs and folders. Nothing outside the project may change,
// nothing may block, and the walk ends or goes on as the failure rules say.
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "faults/FaultFixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace faults;
using namespace testsupport;

// What a run does with the hostile project "A" and the healthy one after it, "B".
enum class Expect {
    BothRecovered,      // the entry was replaced as an entry, or ignored
    WriteFails,         // "Unable to write files in A": the walk stops
    UpgradeFails,       // "Unable to upgrade data model in A": the walk stops
    SkippedAsSetAside,  // A passed over silently, B recovered
};

enum class Kind { LinkToOutsideFile, LinkToOutsideFolder, DanglingLink, HardLink, Fifo, Folder };

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::LinkToOutsideFile: return "symbolic link to an outside file";
        case Kind::LinkToOutsideFolder: return "symbolic link to an outside folder";
        case Kind::DanglingLink: return "dangling link";
        case Kind::HardLink: return "hard link to an outside file";
        case Kind::Fifo: return "FIFO";
        case Kind::Folder: return "folder";
    }
    return "?";
}

struct Case {
    const char* entry;
    Kind kind;
    Expect expect;
};

// Every kind under every name the tool touches.
std::vector<Case> Cases() {
    const Kind kinds[] = {Kind::LinkToOutsideFile, Kind::LinkToOutsideFolder, Kind::DanglingLink,
                          Kind::HardLink,          Kind::Fifo,                Kind::Folder};
    std::vector<Case> cases;
    for (Kind kind : kinds) {
        // Written whole under a scratch name and renamed: anything but a folder is replaced as an entry.
        cases.push_back({"recovery_info.txt", kind, kind == Kind::Folder ? Expect::WriteFails : Expect::BothRecovered});
        // Read before it is rewritten: only a regular file (a hard link is one) can be read.
        cases.push_back({"version", kind, kind == Kind::HardLink ? Expect::BothRecovered : Expect::UpgradeFails});
        // Only a regular file counts as a kept backup; anything else saves nothing.
        cases.push_back(
            {"pre_recovery_version", kind, kind == Kind::HardLink ? Expect::BothRecovered : Expect::UpgradeFails});
        // An earlier scratch name, no longer used: left alone.
        cases.push_back({"pre_recovery_version.partial", kind, Expect::BothRecovered});
        // Any entry by this name means set aside.
        cases.push_back({"pre_recovery_sync.sqlite3", kind, Expect::SkippedAsSetAside});
    }
    return cases;
}

bool Recovered(const fs::path& project) {
    return ShowStore(project).message.rfind("Tandrels Recovery (Recovered: ", 0) == 0;
}

class HostileEntry : public testing::TestWithParam<Case> {};

TEST_P(HostileEntry, NothingOutsideChangesNothingBlocksAndTheWalkFollowsTheRules) {
    const Case& c = GetParam();
    ToolHome home;
    const fs::path a = home.Hub() / "A.kv2";
    const fs::path b = home.Hub() / "B.kv2";
    MakeProject(a, {"--name", "A", "--time", kOct4, "--deleted", "--version-text", "{\"dataModel\":\"1.9\"}"});
    MakeProject(b, {"--name", "B", "--time", kOct4, "--version-text", "{\"dataModel\":\"1.9\"}"});

    const fs::path outside = home.Home() / "outside";
    fs::create_directories(outside / "folder");
    const fs::path outsideFile = outside / "precious.txt";
    WriteFileBytes(outsideFile, "bytes that are not the tool's to touch\n");
    WriteFileBytes(outside / "folder" / "inside.txt", "also not the tool's\n");

    const fs::path entry = a / c.entry;
    if (fs::exists(fs::symlink_status(entry))) fs::remove(entry);
    switch (c.kind) {
        case Kind::LinkToOutsideFile: fs::create_symlink(outsideFile, entry); break;
        case Kind::LinkToOutsideFolder: fs::create_directory_symlink(outside / "folder", entry); break;
        case Kind::DanglingLink: fs::create_symlink(outside / "created-through-the-link", entry); break;
        case Kind::HardLink: fs::create_hard_link(outsideFile, entry); break;
        case Kind::Fifo: ASSERT_EQ(mkfifo(entry.c_str(), 0600), 0); break;
        case Kind::Folder: fs::create_directories(entry / "inside"); break;
    }
    const auto outsideBefore = Snapshot(outside);
    const ProjectBefore aBefore = RecordProject(a);

    // A run that blocks is killed: a hang fails the case instead of the suite.
    const ProcessResult result =
        RunProcess({RecoveryBinary()}, kRecoverAllAndUpgrade, home.Environment(), std::chrono::seconds(60));
    ASSERT_NE(result.exitStatus, 128 + 9) << "the tool blocked and was killed after 60 s";
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    ExpectNoSanitizerReport(result.err);

    EXPECT_EQ(Snapshot(outside), outsideBefore) << "something outside the project changed";
    const std::string walk = AfterBanner(result.err);
    switch (c.expect) {
        case Expect::BothRecovered:
            EXPECT_EQ(walk, kQuestions + "Recovering: A\nRecovering: B\n" + Summary(2));
            EXPECT_TRUE(Recovered(a));
            EXPECT_TRUE(Recovered(b));
            break;
        case Expect::WriteFails:
            EXPECT_EQ(walk, kQuestions + "Recovering: A\n    Unable to write files in " + a.string() + "\n" +
                                NotRecovered(std::string(c.entry) + ": Is a directory", a.string()) + Summary(0));
            ExpectProject(a, aBefore, Expectation::ToBeRecovered());
            EXPECT_FALSE(Recovered(b));
            break;
        case Expect::UpgradeFails: {
            // The cause names the entry that cannot be read or written.
            const std::string lead = kQuestions + "Recovering: A\n    Unable to upgrade data model in " + a.string() +
                                     "\n    Not recovered (" + c.entry + ": ";
            const std::string tail = ") in " + a.string() + "\n" + Summary(0);
            EXPECT_EQ(walk.rfind(lead, 0), 0u) << walk;
            EXPECT_TRUE(walk.size() > lead.size() + tail.size() &&
                        walk.compare(walk.size() - tail.size(), tail.size(), tail) == 0)
                << walk;
            EXPECT_EQ(std::count(walk.begin(), walk.end(), '\n'), std::count(lead.begin(), lead.end(), '\n') +
                                                                      std::count(tail.begin(), tail.end(), '\n'))
                << "one line for the cause: " << walk;
            ExpectProject(a, aBefore, Expectation::ToBeRecovered());
            EXPECT_FALSE(Recovered(b));
            break;
        }
        case Expect::SkippedAsSetAside:
            EXPECT_EQ(walk, kQuestions + "Recovering: B\n" + Summary(1));
            EXPECT_FALSE(Recovered(a));
            EXPECT_TRUE(Recovered(b));
            break;
    }
    // The hostile entry itself: replaced by a regular file where the tool wrote
    // that name, otherwise left exactly as it was.
    const bool replaced = c.expect == Expect::BothRecovered &&
                          (std::string(c.entry) == "recovery_info.txt" || std::string(c.entry) == "version");
    const fs::file_status status = fs::symlink_status(entry);
    if (replaced) {
        EXPECT_TRUE(fs::is_regular_file(status));
        EXPECT_NE(ReadFileBytes(entry), ReadFileBytes(outsideFile));
    } else if (c.kind == Kind::Folder) {
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(entry / "inside")));
    } else if (c.kind == Kind::HardLink) {
        EXPECT_TRUE(fs::equivalent(entry, outsideFile));
    } else if (c.kind == Kind::Fifo) {
        EXPECT_TRUE(fs::is_fifo(status));
    } else {
        EXPECT_TRUE(fs::is_symlink(status));
    }
    for (const fs::path& project : {a, b}) ExpectFsck(project, home.Home() / ("export-" + project.filename().string()));
}

INSTANTIATE_TEST_SUITE_P(EntryKinds, HostileEntry, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name = std::string(info.param.entry) + "_" + KindName(info.param.kind);
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

}  // namespace
