// Project folders someone sent: links inside "git" that would lead the
// tool's writes into another project or repository, and a HEAD detached
// behind "production". Each is refused with its line; nothing outside it,
// and nothing of its own, changes; the healthy project beside it is recovered.
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "faults/FaultFixtures.h"
#include "support/ConsoleTexts.h"
#include "support/ChildProcess.h"
#include "support/TestPlatform.h"

namespace {

namespace fs = std::filesystem;
using namespace faults;
using namespace testsupport;

struct Case {
    const char* what;
    // Makes the hostile "A.kv2" out of a healthy one; "Victim.kv2" is beside it.
    std::function<void(const fs::path& hostile, const fs::path& victim)> make;
    const char* line;  // what the refusal says
};

void LinkInsteadOf(const fs::path& entry, const fs::path& target) {
    fs::remove_all(entry);
    fs::create_directory_symlink(target, entry);
}

}  // namespace

TEST(HostileLinks, EachIsRefusedWithItsLineAndNothingElseMoves) {
    if (!PlatformMakesSymlinks()) GTEST_SKIP() << "no symbolic links here";
    const Case cases[] = {
        {"git/refs a link to another project's refs",
         [](const fs::path& a, const fs::path& v) { LinkInsteadOf(a / "git" / "refs", v / "git" / "refs"); },
         "git/refs is a link, which could lead the tool's writes out of the project"},
        {"git/refs/heads a link",
         [](const fs::path& a, const fs::path& v) {
             LinkInsteadOf(a / "git" / "refs" / "heads", v / "git" / "refs" / "heads");
         },
         "git/refs/heads is a link, which could lead the tool's writes out of the project"},
        {"git itself a link to another project's repository",
         [](const fs::path& a, const fs::path& v) { LinkInsteadOf(a / "git", v / "git"); },
         "git is a link, which could lead the tool's writes out of the project"},
        {"HEAD detached behind production",
         [](const fs::path& a, const fs::path&) {
             WriteFileBytes(a / "git" / "HEAD", ShowStore(a).parent + "\n");
         },
         "HEAD does not lead to production's commit, so a recovery would drop the saves on production"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToolHome home;
        const fs::path hostile = home.Hub() / "A.kv2", victim = home.Hub() / "Victim.kv2";
        MakeProject(hostile, {"--name", "Hostile", "--time", kOct4, "--history", "3"});
        MakeProject(victim, {"--name", "Victim", "--time", kOct4});
        const StoreState victimStore = ShowStore(victim);
        c.make(hostile, victim);
        const auto hostileBefore = Snapshot(hostile);

        const ProcessResult result = home.Run(kRecoverAll);
        const std::string walk = AfterBanner(result.err);
        EXPECT_NE(walk.find(NotRecovered(std::string(c.line) + "; tandrels-hub status tells more", hostile.string())),
                  std::string::npos)
            << walk;
        EXPECT_EQ(walk.find("Recovering: Hostile"), std::string::npos) << walk;
        EXPECT_NE(walk.find("Recovering: Victim\n"), std::string::npos) << walk;
        // The victim was recovered once, from its own production, and no more.
        const StoreState after = ShowStore(victim);
        EXPECT_EQ(after.parent, victimStore.production);
        EXPECT_EQ(after.parents, 1);
        if (fs::is_symlink(hostile / "git")) continue;  // its snapshot is the victim's store
        EXPECT_EQ(Snapshot(hostile), hostileBefore);
    }
}

TEST(HostileLinks, AFolderSwappedForALinkWhileTheToolAsksIsLeftAlone) {
    if (!PlatformMakesSymlinks() || ToolUnderWine()) GTEST_SKIP() << "no symbolic links here";
    ToolHome home;
    const fs::path project = home.Hub() / "A.kv2", elsewhere = home.Home() / "Elsewhere.kv2";
    MakeProject(project, {"--name", "Asked", "--time", kOct4});
    MakeProject(elsewhere, {"--name", "Elsewhere", "--time", kOct4});
    const StoreState elsewhereBefore = ShowStore(elsewhere);
    const fs::path go = home.Home() / "go";
    // "Recover all? no": the tool asks before the project, and waits for the
    // answer until the folder has been swapped.
    const std::string script = "(printf 'no\\nno\\nno\\n'; while [ ! -e '" + go.string() +
                               "' ]; do sleep 0.05; done; printf 'yes\\n\\n') | '" + RecoveryBinary() + "'";
    ChildProcess tool({"/bin/sh", "-c", script}, home.Environment());
    ASSERT_TRUE(tool.WaitFor(ChildProcess::Stream::kErr, "Recover? (Yes/No/Quit): ", std::chrono::seconds(30)))
        << tool.Err();
    fs::rename(project, home.Home() / "A.kv2.moved");
    fs::create_directory_symlink(elsewhere, project);
    WriteFileBytes(go, "");
    ASSERT_TRUE(tool.Wait(std::chrono::seconds(60)));
    EXPECT_NE(tool.Err().find(NotRecovered("the folder was replaced by another while the tool worked on it; it is left "
                                           "alone",
                                           project.string())),
              std::string::npos)
        << tool.Err();
    EXPECT_EQ(ShowStore(elsewhere).production, elsewhereBefore.production);
    EXPECT_TRUE(Exists(elsewhere / "sync.sqlite3"));
    EXPECT_FALSE(Exists(elsewhere / "recovery_info.txt"));
}
