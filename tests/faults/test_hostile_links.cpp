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
