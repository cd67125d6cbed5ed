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

// Hostile project folders, as a received folder or an archive may hold them,
// run through every command: the tool, status, verify, salvage and undo
// (each as a dry run), export-git. None may block, none may change what it
// only reads, and each says what it refuses in one line that names the entry.
namespace hostile_projects {

namespace fs = std::filesystem;
using namespace faults;
using namespace testsupport;

void Fifo(const fs::path& path) {
    if (fs::exists(fs::symlink_status(path))) fs::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
}

void Sparse(const fs::path& path, uintmax_t size) {
    std::error_code ec;
    fs::resize_file(path, size, ec);
    ASSERT_FALSE(ec) << path << ": " << ec.message();
}

// The store cut short (damaged), then grown sparse to 8 GiB: a few KiB on disk.
void DamagedSparseStore(const fs::path& project) {
    const fs::path store = ObjectDatabase(project);
    Sparse(store, fs::file_size(store) * 6 / 10);
    Sparse(store, uintmax_t(8) << 30);
}

std::string PropertiesOf(size_t emptyStrings) {
    std::string text = "{\"name\":\"A\",\"x\":[";
    for (size_t i = 0; i < emptyStrings; ++i) text += "\"\",";
    return text + "\"\"]}";
}

// How the commands take the hostile project.
enum class Taken {
    kAsSound,     // as the sound project it also is
    kRefused,     // its store cannot be used: each command, the tool too, says why in one line
    kUnreadable,  // its store or properties cannot be read: status and verify say why, the tool's line too
};

struct HostileCase {
    const char* name;
    // Makes the project `a` (already a sound project "A") hostile.
    std::function<void(const fs::path& a)> make;
    Taken taken;
    // What status and verify (and, for a refused store, the tool) say of it.
    std::string line;
    // What must hold of `a` once the tool ran (after the common checks).
    std::function<void(const fs::path& a)> after;
};

std::vector<HostileCase> HostileCases() {
    const auto nothing = [](const fs::path&) {};
    return {
        // The folder's config is never read, so nothing it names is opened.
        {"config_includes_a_fifo",
         [](const fs::path& a) {
             Fifo(a / "git" / "hang");
             WriteFileBytes(a / "git" / "config", "[core]\n\tbare = true\n[include]\n\tpath = hang\n"
                                                  "[includeIf \"gitdir:/\"]\n\tpath = hang\n");
         },
         Taken::kAsSound, "", nothing},
        {"config_is_a_fifo", [](const fs::path& a) { Fifo(a / "git" / "config"); }, Taken::kAsSound, "", nothing},
        {"production_is_a_fifo", [](const fs::path& a) { Fifo(a / "git" / "refs" / "heads" / "production"); },
         Taken::kRefused, "refs/heads/production is a FIFO, not a regular file", nothing},
        {"head_is_a_fifo", [](const fs::path& a) { Fifo(a / "git" / "HEAD"); }, Taken::kRefused,
         "HEAD is a FIFO, not a regular file", nothing},
        {"packed_refs_is_a_fifo", [](const fs::path& a) { Fifo(a / "git" / "packed-refs"); },
         Taken::kRefused, "packed-refs is a FIFO, not a regular file", nothing},
        {"a_tag_is_a_fifo",
         [](const fs::path& a) {
             fs::create_directories(a / "git" / "refs" / "tags");
             Fifo(a / "git" / "refs" / "tags" / "t");
         },
         Taken::kRefused, "refs/tags/t is a FIFO, not a regular file", nothing},
        {"store_journal_is_a_fifo", [](const fs::path& a) { Fifo(ObjectDatabase(a).string() + "-journal"); },
         Taken::kRefused, "odb.sqlite3-journal is a FIFO, not a regular file", nothing},
        {"production_is_a_device",
         [](const fs::path& a) {
             const fs::path production = a / "git" / "refs" / "heads" / "production";
             fs::remove(production);
             fs::create_symlink("/dev/zero", production);
         },
         Taken::kRefused, "refs/heads/production is a character device, not a regular file", nothing},
        // 3 GiB that cost nothing on disk would be read whole.
        {"shallow_of_3_gib",
         [](const fs::path& a) {
             WriteFileBytes(a / "git" / "shallow", "");
             Sparse(a / "git" / "shallow", uintmax_t(3) << 30);
         },
         Taken::kRefused, "shallow is damaged: 3221225472 bytes", nothing},
        // Tiny values cost the decoded tree some 50 times their text.
        {"properties_of_tiny_values",
         [](const fs::path& a) {
             WriteFileBytes(a.parent_path() / "tiny.json", PropertiesOf(200000));
             fs::remove_all(a);
             MakeProject(a, {"--properties-file", (a.parent_path() / "tiny.json").string(), "--time", kOct4});
         },
         Taken::kUnreadable, "the properties hold more than", nothing},
        {"properties_past_16_mib",
         [](const fs::path& a) {
             WriteFileBytes(a.parent_path() / "big.json",
                            "{\"name\":\"A\",\"x\":\"" + std::string((16u << 20) + 1, 'x') + "\"}");
             fs::remove_all(a);
             MakeProject(a, {"--properties-file", (a.parent_path() / "big.json").string(), "--time", kOct4});
         },
         Taken::kUnreadable, "that are read", nothing},
        {"damaged_store_sparse_to_8_gib", DamagedSparseStore, Taken::kUnreadable,
         "btreeInitPage() returns error code 11", nothing},
        // Private files stay private: what the tool makes of them is as private.
        {"private_files",
         [](const fs::path& a) {
             fs::permissions(a / "version", fs::perms::owner_read | fs::perms::owner_write);
             fs::permissions(ObjectDatabase(a), fs::perms::owner_read | fs::perms::owner_write);
         },
         Taken::kAsSound, "",
         [](const fs::path& a) {
             for (const char* name : {"version", "pre_recovery_version"})
                 EXPECT_EQ(fs::status(a / name).permissions() & fs::perms::all,
                           fs::perms::owner_read | fs::perms::owner_write)
                     << name;
         }},
        // A private store, damaged: what salvage builds in its place is as private.
        {"private_damaged_store",
         [](const fs::path& a) {
             const fs::path store = ObjectDatabase(a);
             fs::resize_file(store, fs::file_size(store) * 6 / 10);
             fs::permissions(store, fs::perms::owner_read | fs::perms::owner_write);
         },
         Taken::kRefused, "database disk image is malformed",
         [](const fs::path& a) {
             const ProcessResult salvage = RunProcess({HubBinary(), "salvage", a.string()});
             ASSERT_EQ(salvage.exitStatus, 0) << salvage.out << salvage.err;
             for (const fs::directory_entry& entry : fs::directory_iterator(a / "git")) {
                 if (entry.path().filename().string().rfind("odb.sqlite3", 0) != 0) continue;
                 EXPECT_EQ(fs::status(entry.path()).permissions() & fs::perms::all,
                           fs::perms::owner_read | fs::perms::owner_write)
                     << entry.path();
             }
         }},
        // A store in WAL mode: the readers make no "-shm" or "-wal" beside it.
        {"store_in_wal_mode",
         [](const fs::path& a) {
             const ProcessResult mode =
                 RunProcess({Sqlite3Program(), ObjectDatabase(a).string(), "PRAGMA journal_mode=WAL;"});
             ASSERT_EQ(mode.exitStatus, 0) << mode.err;
             ASSERT_EQ(mode.out, "wal\n");
         },
         Taken::kAsSound, "", nothing},
    };
}

class HostileProject : public testing::TestWithParam<HostileCase> {};

// Every entry below `dir`: its kind, size, mode and time of last change.
// Not its bytes, which for a sparse file of gigabytes would cost what they
// claim; a write changes the time.
std::map<std::string, std::string> Listing(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        struct stat st;
        EXPECT_EQ(::lstat(it->path().c_str(), &st), 0) << it->path();
        entries[fs::relative(it->path(), dir).string()] =
            std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
            std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    }
    return entries;
}

// No salvage or verify scratch folder of this test's runs is left behind.
void ExpectNoScratchFolders(const std::map<std::string, std::string>& env) {
    const fs::path temp = env.count("TMPDIR") ? fs::path(env.at("TMPDIR")) : fs::temp_directory_path();
    for (const fs::directory_entry& entry : fs::directory_iterator(temp)) {
        const std::string name = entry.path().filename().string();
        EXPECT_NE(name.rfind("tandrels-salvage-", 0), 0u) << entry.path();
        EXPECT_NE(name.rfind("tandrels-verify-", 0), 0u) << entry.path();
    }
}

TEST_P(HostileProject, NoCommandBlocksOrChangesWhatItReadsAndEachNamesWhatItRefuses) {
    const HostileCase& c = GetParam();
    ToolHome home;
    const fs::path a = home.Hub() / "A.kv2";
    const fs::path b = home.Hub() / "B.kv2";
    MakeProject(a, {"--name", "A", "--time", kOct4, "--history", "20", "--history-bytes", "2000", "--version-text",
                    "{\"dataModel\":\"1.9\"}"});
    MakeProject(b, {"--name", "B", "--time", kOct4, "--version-text", "{\"dataModel\":\"1.9\"}"});
    ASSERT_NO_FATAL_FAILURE(c.make(a));
    // The scratch folders go into a temporary folder of the test's own.
    std::map<std::string, std::string> env = home.Environment();
    env["TMPDIR"] = (home.Home() / "tmp").string();
    fs::create_directories(env["TMPDIR"]);

    const auto run = [&](const std::vector<std::string>& argv, const std::string& input = "") {
        const ProcessResult result = RunProcess(argv, input, env, std::chrono::seconds(60));
        EXPECT_NE(result.exitStatus, 128 + 9) << argv[0] << " " << argv[1] << " blocked and was killed after 60 s";
        ExpectNoSanitizerReport(result.err);
        return result;
    };
    const auto before = Listing(a);
    const std::string hub = home.Hub().string(), project = a.string();

    const ProcessResult status = run({HubBinary(), "status", hub});
    EXPECT_EQ(status.exitStatus, 0) << status.err;
    const ProcessResult verify = run({HubBinary(), "verify", project});
    const ProcessResult salvage = run({HubBinary(), "salvage", project, "--dry-run"});
    const ProcessResult undo = run({HubBinary(), "undo", project, "--dry-run"});
    EXPECT_EQ(Listing(a), before) << "a command that only reads changed the project";
    ExpectNoScratchFolders(env);
    // A sample command, which opens the store as a writer does.
    const ProcessResult exported = run({HubBinary(), "export-git", project, (home.Home() / "export").string()});

    const std::string statusLine = Lines(status.out).empty() ? "" : Lines(status.out)[0];
    if (c.taken == Taken::kAsSound) {
        EXPECT_EQ(statusLine, "A.kv2: to be recovered, \"A\", modified 2017-10-04T07:00:00Z") << status.out;
        EXPECT_EQ(verify.exitStatus, 0) << verify.out;
        EXPECT_NE(verify.out.find("\nclean\n"), std::string::npos) << verify.out;
        EXPECT_NE(salvage.out.find("nothing to salvage"), std::string::npos) << salvage.out << salvage.err;
        EXPECT_EQ(exported.exitStatus, 0) << exported.err;
    } else {
        // Not to be recovered: the next run leaves it, and status says why.
        EXPECT_EQ(statusLine.rfind("A.kv2: to be recovered", 0), std::string::npos) << status.out;
        EXPECT_NE(statusLine.find(c.line), std::string::npos) << status.out;
        EXPECT_EQ(verify.exitStatus, 1) << verify.out;
        EXPECT_NE(verify.out.find(c.line), std::string::npos) << verify.out;
        if (c.taken == Taken::kRefused) {
            EXPECT_NE(exported.err.find(c.line), std::string::npos) << exported.err;
        }
    }
    EXPECT_EQ(undo.exitStatus, 1) << undo.out << undo.err;  // never recovered: nothing to undo

    const ProcessResult tool = run({RecoveryBinary()}, kRecoverAllAndUpgrade);
    EXPECT_EQ(tool.exitStatus, 0) << tool.err;
    EXPECT_TRUE(Recovered(b)) << tool.err;
    if (c.taken == Taken::kAsSound) {
        EXPECT_EQ(AfterBanner(tool.err), kQuestions + "Recovering: A\nRecovering: B\n" + Summary(2));
        EXPECT_TRUE(Recovered(a));
        for (const char* made : {"odb.sqlite3-wal", "odb.sqlite3-shm", "odb.sqlite3-journal"})
            EXPECT_FALSE(fs::exists(fs::symlink_status(a / "git" / made))) << made;
    } else {
        // Each gets its line, naming what is wrong, and the way on.
        EXPECT_NE(tool.err.find("    Not recovered ("), std::string::npos) << tool.err;
        EXPECT_NE(tool.err.find(c.line), std::string::npos) << tool.err;
        EXPECT_EQ(tool.err.find("Recovering: A\n"), std::string::npos) << tool.err;
        EXPECT_EQ(Listing(a), before) << "the tool changed a project it refused";
    }
    c.after(a);
}

INSTANTIATE_TEST_SUITE_P(Folders, HostileProject, testing::ValuesIn(HostileCases()),
                         [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

}  // namespace hostile_projects
