// The POSIX hub lock is a file in the hub that only its owner can open: made
// 0600, never reached through a link, refused (never gone past) when it is
// not such a file, and out of reach of a flock on the hub folder itself,
// which any account that can read the folder may take.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "krocore/filesupport/HubLock.h"
#include "support/TestPlatform.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using krocore::filesupport::HubLock;
using krocore::filesupport::kHubLockFileName;

HubLock::Result Take(const fs::path& hub, HubLock& lock, std::string& error) {
    return HubLock::TryAcquire(hub, std::chrono::milliseconds(0), lock, error);
}

TEST(HubLockFile, IsMadeForItsOwnerOnlyAndAFlockOnTheFolderDoesNotHoldIt) {
    testsupport::TempDir hub;
    // What another account that can read the hub could always do.
    const int folder = ::open(hub.Path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::flock(folder, LOCK_EX | LOCK_NB), 0);
    const mode_t mask = ::umask(0);  // the file's mode is the lock's own, not the umask's
    HubLock lock;
    std::string error;
    EXPECT_EQ(Take(hub.Path(), lock, error), HubLock::Result::kHeld) << error;
    ::umask(mask);
    ::close(folder);
    struct stat st;
    ASSERT_EQ(::lstat((hub.Path() / kHubLockFileName).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_TRUE(krocore::filesupport::RunHoldsHub(hub.Path()));
}

TEST(HubLockFile, AnotherAccountCannotOpenIt) {
    if (!testsupport::RunningAsRoot()) GTEST_SKIP() << "another account is taken by root giving root up";
    testsupport::TempDir home;
    const fs::path hub = home.Path() / "hub";
    fs::create_directories(hub);
    fs::permissions(home.Path(), fs::perms::all);
    fs::permissions(hub, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    HubLock lock;
    std::string error;
    ASSERT_EQ(Take(hub, lock, error), HubLock::Result::kHeld) << error;
    EXPECT_TRUE(testsupport::AsUnprivilegedUser([&] {
        const int fd = ::open((hub / kHubLockFileName).c_str(), O_RDONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        return fd < 0 && errno == EACCES;
    })) << "another account opened the hub's lock file";
}

// A lock file that is not a regular file of this user's that only it may
// open is a lock that cannot be taken: refused with the cause, and nothing
// it leads to is touched.
TEST(HubLockFile, ALockFileThatIsNotTheUsersOwnIsRefused) {
    struct Case {
        const char* name;
        std::function<bool(const fs::path& lockFile, const fs::path& elsewhere)> make;
        const char* cause;
    };
    const Case cases[] = {
        {"a link to a file",
         [](const fs::path& lockFile, const fs::path& elsewhere) {
             testsupport::WriteFileBytes(elsewhere, "someone's file");
             fs::create_symlink(elsewhere, lockFile);
             return true;
         },
         "Too many levels of symbolic links"},
        {"a FIFO", [](const fs::path& lockFile, const fs::path&) { return testsupport::MakeFifo(lockFile); },
         "not a regular file"},
        {"a folder",
         [](const fs::path& lockFile, const fs::path&) { return fs::create_directory(lockFile); },
         "Is a directory"},
        {"another account's file",
         [](const fs::path& lockFile, const fs::path&) {
             if (!testsupport::RunningAsRoot()) return false;
             testsupport::WriteFileBytes(lockFile, "");
             return ::chown(lockFile.c_str(), 65534, 65534) == 0;
         },
         "owned by another account (uid 65534)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir home;
        const fs::path hub = home.Path() / "hub", elsewhere = home.Path() / "elsewhere";
        fs::create_directories(hub);
        const fs::path lockFile = hub / kHubLockFileName;
        if (!c.make(lockFile, elsewhere)) continue;  // only root can give a file away
        HubLock lock;
        std::string error;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(Take(hub, lock, error), HubLock::Result::kUnavailable);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "the open blocked";
        EXPECT_FALSE(lock.Held());
        EXPECT_EQ(error, lockFile.string() + ": " + c.cause);
        EXPECT_FALSE(krocore::filesupport::RunHoldsHub(hub));
        if (fs::exists(elsewhere)) {
            EXPECT_EQ(testsupport::ReadFileBytes(elsewhere), "someone's file");
        }
    }
}

// A lock file of this user's that others may open (a copy kept with its
// modes, a wide umask of an older run) is narrowed to 0600 and taken.
TEST(HubLockFile, AWideLockFileOfTheUsersIsMadePrivate) {
    testsupport::TempDir hub;
    const fs::path lockFile = hub.Path() / kHubLockFileName;
    testsupport::WriteFileBytes(lockFile, "");
    fs::permissions(lockFile, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::others_read | fs::perms::others_write);
    HubLock lock;
    std::string error;
    ASSERT_EQ(Take(hub.Path(), lock, error), HubLock::Result::kHeld) << error;
    EXPECT_EQ(fs::status(lockFile).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// A hub where the lock file cannot be made refuses, with the cause.
TEST(HubLockFile, AHubWhereTheFileCannotBeMadeIsRefused) {
    if (!testsupport::ModesDenyAccess()) GTEST_SKIP() << "root writes into read-only folders";
    testsupport::TempDir home;
    const fs::path hub = home.Path() / "hub";
    fs::create_directories(hub);
    fs::permissions(hub, fs::perms::owner_read | fs::perms::owner_exec);
    HubLock lock;
    std::string error;
    EXPECT_EQ(Take(hub, lock, error), HubLock::Result::kUnavailable);
    fs::permissions(hub, fs::perms::owner_all);
    EXPECT_EQ(error, (hub / kHubLockFileName).string() + ": Permission denied");
}

// A hub reached through a link is the hub it leads to: one lock for both.
TEST(HubLockFile, AHubThroughALinkIsTheSameHub) {
    testsupport::TempDir home;
    const fs::path hub = home.Path() / "hub";
    fs::create_directories(hub / "Done.kv2");
    fs::create_directory_symlink(hub, home.Path() / "link");
    fs::path found;
    std::string error;
    ASSERT_TRUE(krocore::filesupport::HubOfFolder(home.Path() / "link" / "Done.kv2", found, error)) << error;
    EXPECT_EQ(found, fs::canonical(hub));
    HubLock lock;
    ASSERT_EQ(Take(hub, lock, error), HubLock::Result::kHeld) << error;
    EXPECT_TRUE(krocore::filesupport::RunHoldsHub(found));
}

}  // namespace
