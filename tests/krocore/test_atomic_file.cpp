// Whole-file writes under a scratch name: the target shows the old bytes or
// the new ones, never a mix; nothing a link points to is touched; the scratch
// never outlives the writer.
#include <gtest/gtest.h>


#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "krocore/config/Config.h"
#include "krocore/filesupport/AtomicFile.h"
#include "krocore/filesupport/NativeEntry.h"
#include "krocore/filesupport/NativeFile.h"
#include "support/TestPlatform.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using krocore::config::kro_exception;
using krocore::filesupport::AtomicFile;
using krocore::filesupport::EntryKind;
using krocore::filesupport::KindOfEntry;
using krocore::filesupport::NativeFile;
using krocore::filesupport::ScratchPathFor;
using testsupport::Exists;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// Building the object makes the scratch, Write fills it and Commit puts it in the target's place.
// A failure on the way comes out as a kro_exception, and the scratch goes when `file` leaves
// scope.
void WriteWhole(const fs::path& target, const std::string& bytes) {
    AtomicFile file(target);
    file.Write(bytes.data(), bytes.size());
    file.Commit();
}

// The names in `dir`, to show that no scratch entry is left.
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    // A directory iterator gives entries in no fixed order, so the names are sorted before they
    // are compared with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(AtomicFile, ScratchNameIsBesideTheTargetAndNamesThisProcess) {
    // The process id in the suffix keeps two processes that write the same target off each other's
    // scratch. With id 412 the name is version.partial-412.
    EXPECT_EQ(ScratchPathFor("/hub/A.kv2/version"), fs::path("/hub/A.kv2/version.partial-" + std::to_string(getpid())));
}

// What stands at the target's name before the write, and what must become of it.
TEST(AtomicFile, ReplacesTheEntryAtTheTargetNeverWhatItPointsTo) {
    struct Case {
        const char* kind;
        std::function<void(const fs::path& target, const fs::path& outside)> make;
        bool written;  // false: a write failure, the entry kept
    };
    // The old content has 23 bytes against the 3 of "new", so a write in place without truncation
    // would leave a tail. The hard link shares its bytes with the outside file, so a write in
    // place would show there.
    std::vector<Case> cases = {
        {"nothing", [](const fs::path&, const fs::path&) {}, true},
        {"a longer file", [](const fs::path& t, const fs::path&) { WriteFileBytes(t, "much longer old content"); }, true},
        {"a hard link to an outside file", [](const fs::path& t, const fs::path& o) { fs::create_hard_link(o, t); }, true},
        {"a folder", [](const fs::path& t, const fs::path&) { fs::create_directories(t / "inside"); }, false},
        {"an empty folder", [](const fs::path& t, const fs::path&) { fs::create_directory(t); }, false},
    };
    if (testsupport::PlatformMakesSymlinks()) {
        cases.push_back({"a symbolic link to an outside file", [](const fs::path& t, const fs::path& o) { fs::create_symlink(o, t); }, true});
        // A write that followed this link would create outside.new, which is why that name is
        // looked for after the write.
        cases.push_back({"a dangling link", [](const fs::path& t, const fs::path& o) { fs::create_symlink(o.string() + ".new", t); }, true});
        cases.push_back({"a link to a folder",
                         [](const fs::path& t, const fs::path& o) { fs::create_directory_symlink(o.parent_path(), t); }, true});
    }
    if (testsupport::PlatformHasFifos())
        cases.push_back({"a FIFO", [](const fs::path& t, const fs::path&) { ASSERT_TRUE(testsupport::MakeFifo(t)); }, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TempDir tmp;
        const fs::path project = tmp.Path() / "project";
        fs::create_directory(project);
        const fs::path outside = tmp.Path() / "outside";
        WriteFileBytes(outside, "outside bytes");
        const fs::path target = project / "recovery_info.txt";
        c.make(target, outside);
        // Taken before the write, because in the rows that must fail the entry has to be of the
        // same kind afterwards.
        const EntryKind before = KindOfEntry(target);

        bool threw = false;
        try {
            WriteWhole(target, "new");
        } catch (const kro_exception& e) {
            threw = true;
            // The message must name the target the caller asked for; the scratch path alone would
            // not satisfy this, since it goes on past the target's name but the text is searched
            // for the target itself.
            EXPECT_NE(std::string(e.what()).find(target.string()), std::string::npos) << e.what();
        }
        EXPECT_EQ(threw, !c.written);
        if (c.written) {
            EXPECT_EQ(KindOfEntry(target), EntryKind::kRegular);
            EXPECT_EQ(ReadFileBytes(target), "new");
        } else {
            EXPECT_EQ(KindOfEntry(target), before);
        }
        EXPECT_EQ(ReadFileBytes(outside), "outside bytes");
        EXPECT_FALSE(Exists(outside.string() + ".new"));
        // A list of one name shows that the scratch is gone after a failed commit as well as after
        // a good one.
        EXPECT_EQ(Names(project), std::vector<std::string>{"recovery_info.txt"});
    }
}

TEST(AtomicFile, UncommittedWriteLeavesTheTargetAsItWasAndNoScratch) {
    TempDir tmp;
    const fs::path target = tmp.Path() / "version";
    WriteFileBytes(target, "old");
    {
        AtomicFile file(target);
        // The text is exactly 24 bytes long. The inner block ends without a Commit, so the
        // destructor has to remove the scratch before the checks below it run.
        file.Write("new, but never committed", 24);
        EXPECT_EQ(KindOfEntry(file.ScratchPath()), EntryKind::kRegular);
        EXPECT_EQ(ReadFileBytes(target), "old");
    }
    EXPECT_EQ(ReadFileBytes(target), "old");
    EXPECT_EQ(Names(tmp.Path()), std::vector<std::string>{"version"});
}

TEST(AtomicFile, StaleScratchIsRemovedAsAnEntry) {
    if (!testsupport::PlatformMakesSymlinks()) GTEST_SKIP() << "a stale scratch left as a symbolic link (not made by the Windows build)";
    TempDir tmp;
    const fs::path target = tmp.Path() / "version";
    const fs::path outside = tmp.Path() / "outside";
    WriteFileBytes(outside, "outside bytes");
    // A killed earlier process of the same id left its scratch as a link.
    fs::create_symlink(outside, ScratchPathFor(target));
    // Opening the stale name for writing would go through the link and change the outside file.
    // The link itself has to be removed first and a new regular file made under that name.
    WriteWhole(target, "new");
    EXPECT_EQ(ReadFileBytes(target), "new");
    EXPECT_EQ(ReadFileBytes(outside), "outside bytes");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(Names(tmp.Path()), (std::vector<std::string>{"outside", "version"}));
}

TEST(AtomicFile, ScratchThatCannotBeMadeIsAFailureBeforeAnyWrite) {
    TempDir tmp;
    const fs::path target = tmp.Path() / "version";
    WriteFileBytes(target, "old");
    // A folder with something in it cannot be removed as a single entry, so the scratch name stays
    // taken and the constructor has to throw. The entry inside must survive, which rules out a
    // recursive delete.
    fs::create_directories(ScratchPathFor(target) / "in the way");
    EXPECT_THROW(AtomicFile file(target), kro_exception);
    EXPECT_EQ(ReadFileBytes(target), "old");
    EXPECT_TRUE(fs::is_directory(ScratchPathFor(target) / "in the way"));
}

TEST(AtomicFile, NoReplaceKeepsAnyEntryAtTheTarget) {
    TempDir tmp;
    const fs::path target = tmp.Path() / "pre_recovery_version";
    const fs::path outside = tmp.Path() / "outside";
    WriteFileBytes(outside, "outside bytes");

    {
        AtomicFile file(target);
        file.Write("first", 5);
        EXPECT_TRUE(file.CommitNoReplace());
    }
    EXPECT_EQ(ReadFileBytes(target), "first");
    {
        AtomicFile file(target);
        file.Write("second", 6);
        // A taken name is an ordinary answer here, given as false and not as an exception. The
        // refused scratch is still removed when the block ends.
        EXPECT_FALSE(file.CommitNoReplace());
    }
    EXPECT_EQ(ReadFileBytes(target), "first");

    // A dangling link at the target is an entry too (symbolic links: not the Windows build).
    if (testsupport::PlatformMakesSymlinks()) {
        fs::remove(target);
        fs::create_symlink(tmp.Path() / "nowhere", target);
        {
            AtomicFile file(target);
            file.Write("third", 5);
            // A test for existence that follows links would call this name free. The answer must
            // rest on the entry itself, or the link would be replaced.
            EXPECT_FALSE(file.CommitNoReplace());
        }
        EXPECT_EQ(KindOfEntry(target), EntryKind::kLink);
        EXPECT_FALSE(Exists(tmp.Path() / "nowhere"));
    }
    EXPECT_EQ(Names(tmp.Path()), (std::vector<std::string>{"outside", "pre_recovery_version"}));
}

TEST(AtomicFile, CopiesAWholeFileInPieces) {
    TempDir tmp;
    // 3 MiB plus 17 bytes, 3145745 in all, so a copy in pieces of a power-of-two size such as 4096
    // ends with a short piece.
    std::string bytes(3 * (1u << 20) + 17, '\0');
    // The values repeat after 251 bytes, a prime, so the pattern does not line up with
    // power-of-two pieces. A piece lost, doubled or swapped would therefore show in the
    // comparison: bytes 0, 1 and 2 are 0, 131 and 11.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 % 251);
    WriteFileBytes(tmp.Path() / "source", bytes);
    {
        NativeFile source = NativeFile::OpenForReading(tmp.Path() / "source");
        AtomicFile copy(tmp.Path() / "copy");
        copy.CopyFrom(source);
        copy.Commit();
    }
    EXPECT_EQ(ReadFileBytes(tmp.Path() / "copy"), bytes);
}
