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
    // The query made no entry in the hub.
    EXPECT_TRUE(std::filesystem::is_empty(hub.Path()));
}

TEST(HubLock, AMissingHubCannotBeLocked) {
    testsupport::TempDir home;
    HubLock lock;
    std::string error;
    EXPECT_EQ(HubLock::TryAcquire(home.Path() / "no hub", std::chrono::milliseconds(0), lock, error),
              HubLock::Result::kUnavailable);
    EXPECT_FALSE(lock.Held());
    EXPECT_FALSE(RunHoldsHub(home.Path() / "no hub"));
}

}  // namespace
