// The hub's lock: one holder at a time, seen by a query while held and gone
// with its holder. The other side of each check runs on a thread of its own,
// as another process would (a Windows mutex is its owning thread's again and
// again). That a killed holder leaves no lock is shown with a real run in the
// fault suite.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "krocore/filesupport/HubLock.h"
#include "support/TestSupport.h"

namespace {

using krocore::filesupport::HubLock;
using krocore::filesupport::RunHoldsHub;

// Runs `job` on another thread and waits for it.
template <class Job>
auto Elsewhere(Job job) {
    decltype(job()) result{};
    std::thread([&] { result = job(); }).join();
    return result;
}

HubLock::Result TryElsewhere(const std::filesystem::path& hub, std::chrono::milliseconds patience) {
    return Elsewhere([&] {
        HubLock lock;
        std::string error;
        return HubLock::TryAcquire(hub, patience, lock, error);
    });
}

TEST(HubLock, OneHolderAtATimeAndTheQuerySeesIt) {
    testsupport::TempDir hub;
    EXPECT_FALSE(Elsewhere([&] { return RunHoldsHub(hub.Path()); }));
    // The query made no entry in the hub.
    EXPECT_TRUE(std::filesystem::is_empty(hub.Path()));
    {
        HubLock held;
        std::string error;
        ASSERT_EQ(HubLock::TryAcquire(hub.Path(), std::chrono::milliseconds(0), held, error), HubLock::Result::kHeld)
            << error;
        EXPECT_TRUE(held.Held());
        EXPECT_TRUE(Elsewhere([&] { return RunHoldsHub(hub.Path()); }));
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(TryElsewhere(hub.Path(), std::chrono::milliseconds(200)), HubLock::Result::kBusy);
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200)) << "no wait";
        // Handed on by move, still held.
        HubLock moved(std::move(held));
        EXPECT_FALSE(held.Held());
        EXPECT_TRUE(Elsewhere([&] { return RunHoldsHub(hub.Path()); }));
    }
    EXPECT_FALSE(Elsewhere([&] { return RunHoldsHub(hub.Path()); }));
    EXPECT_EQ(TryElsewhere(hub.Path(), std::chrono::milliseconds(0)), HubLock::Result::kHeld);
}

TEST(HubLock, AMissingHubNeedsNoLockAndAFileCannotBeLocked) {
    testsupport::TempDir home;
    HubLock lock;
    std::string error;
    EXPECT_EQ(HubLock::TryAcquire(home.Path() / "no hub", std::chrono::milliseconds(0), lock, error),
              HubLock::Result::kNoHub);
    EXPECT_FALSE(lock.Held());
    EXPECT_FALSE(RunHoldsHub(home.Path() / "no hub"));
    testsupport::WriteFileBytes(home.Path() / "a file", "x");
    EXPECT_EQ(HubLock::TryAcquire(home.Path() / "a file", std::chrono::milliseconds(0), lock, error),
              HubLock::Result::kUnavailable);
    EXPECT_NE(error.find("a file"), std::string::npos) << error;
    EXPECT_FALSE(lock.Held());
}

// Every way of naming a project folder finds the one hub that holds it, so
// that a run holding the hub is seen whichever form a command was given.
TEST(HubLock, EveryFormOfAFolderNameFindsItsHub) {
    namespace fs = std::filesystem;
    testsupport::TempDir home;
    const fs::path hub = home.Path() / "Hub";
    fs::create_directories(hub / "Done.kv2" / "git");
    fs::create_directories(hub / "Other.kv2");
    const fs::path real = fs::canonical(hub);
    struct Case {
        const char* folder;
        fs::path cwd;
    };
    const Case cases[] = {
        {"Done.kv2", hub},
        {"./Done.kv2", hub},
        {"Done.kv2/", hub},
        {"../Done.kv2", hub / "Other.kv2"},
        {"Hub/Done.kv2", home.Path()},
        {".", hub / "Done.kv2"},
        {"..", hub / "Done.kv2" / "git"},
        {"Missing.kv2", hub},
    };
    const fs::path before = fs::current_path();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " from " + c.cwd.string());
        fs::current_path(c.cwd);
        fs::path found;
        std::string error;
        const bool ok = krocore::filesupport::HubOfFolder(c.folder, found, error);
        fs::current_path(before);
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(found, real);
    }
    {
        SCOPED_TRACE("the full path");
        fs::path found;
        std::string error;
        ASSERT_TRUE(krocore::filesupport::HubOfFolder(hub / "Done.kv2", found, error)) << error;
        EXPECT_EQ(found, real);
    }
    fs::path found;
    std::string error;
    EXPECT_FALSE(krocore::filesupport::HubOfFolder("", found, error));
}

}  // namespace
