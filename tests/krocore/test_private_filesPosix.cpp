// What the programs make is never more readable than what it came from: the
// scratch folder (0700, its files 0600, a name no one can make first), the
// copies made in it (holes kept), and files written whole in place of
// others (their permissions kept).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "krocore/filesupport/AtomicFile.h"
#include "krocore/filesupport/NativeFile.h"
#include "krocore/filesupport/ScratchFolder.h"
#include "krocore/serialization/JSON.h"
#include "support/TestPlatform.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using krocore::filesupport::AtomicFile;
using krocore::filesupport::NativeFile;
using krocore::filesupport::ScratchFolder;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// Reads the entry itself, not what a symbolic link points to. The mask drops the file type bits
// and keeps the permissions with the set-id and sticky bits, so 0100600 becomes 0600.
mode_t ModeOf(const fs::path& path) {
    struct stat st;
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(ScratchFolder, IsItsOwnersAloneUnderANameNotGuessedAndGoesWithItsOwner) {
    TempDir temp;
    const char* const tmpdir = std::getenv("TMPDIR");
    // Copied because the pointer from getenv may not survive the change to the variable made next.
    const std::string tmpdirBefore = tmpdir ? tmpdir : "";
    testsupport::SetEnvironment("TMPDIR", temp.Path().c_str());
    // A wide umask must not widen anything.
    const mode_t umaskBefore = ::umask(0);
    // A set merges equal names, so two entries at the end prove that the two folders were named
    // differently.
    std::set<std::string> names;
    fs::path kept;
    {
        ScratchFolder first("tandrels-test-scratch-");
        ScratchFolder second("tandrels-test-scratch-");
        // The path is copied out because it is checked after the folder object has been destroyed.
        kept = first.Path();
        for (const ScratchFolder* folder : {&first, &second}) {
            EXPECT_EQ(folder->Path().parent_path(), temp.Path());
            EXPECT_EQ(ModeOf(folder->Path()), 0700u);
            names.insert(folder->Path().filename().string());
        }
        // "<lead><pid>-<random>": the process id alone would name both the same.
        const std::string lead = "tandrels-test-scratch-" + std::to_string(::getpid()) + "-";
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        for (const std::string& name : names) EXPECT_EQ(name.rfind(lead, 0), 0u) << name;
        EXPECT_EQ(names.size(), 2u);

        const fs::path sub = first.Path() / "sub";
        // With the umask at 0 nothing is masked off, so 0700 here and 0600 below must come from
        // the calls themselves.
        krocore::filesupport::MakeOwnerOnlySubfolder(sub);
        EXPECT_EQ(ModeOf(sub), 0700u);
        krocore::filesupport::CreateOwnerOnlyFile(sub / "file").Close();
        EXPECT_EQ(ModeOf(sub / "file"), 0600u);
    }
    ::umask(umaskBefore);
    // A variable that was not set is passed as null, not as an empty string, which would be a
    // different state for later tests.
    testsupport::SetEnvironment("TMPDIR", tmpdir ? tmpdirBefore.c_str() : nullptr);
    // The status of the link itself is asked for, so even a dangling link left at the path would
    // count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(kept))) << kept;
}

TEST(ScratchFolder, ACopyKeepsTheHolesOfASparseFileAndIsItsOwnersAlone) {
    TempDir temp;
    const fs::path sparse = temp.Path() / "sparse";
    WriteFileBytes(sparse, "head");
    // Growing the file to 1 GiB without writing leaves a hole after "head"; the four bytes of
    // "tail" then fill its very end, so the size stays the same.
    fs::resize_file(sparse, uintmax_t(1) << 30);
    {
        NativeFile file = NativeFile::OpenForWriting(sparse);
        file.Seek((uintmax_t(1) << 30) - 4);
        file.Write("tail", 4);
        file.Close();
    }
    ::chmod(sparse.c_str(), 0644);
    const fs::path copy = temp.Path() / "copy";
    krocore::filesupport::CopyToOwnerOnlyFile(sparse, copy);
    EXPECT_EQ(fs::file_size(copy), uintmax_t(1) << 30);
    EXPECT_EQ(ModeOf(copy), 0600u);
    struct stat st;
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    // Blocks are counted in units of 512 bytes. Two 4 KiB blocks of data would make 16 units, or
    // 8192 bytes, far below the 1 MiB limit, while a filled copy would need the whole 1 GiB.
    EXPECT_LT(static_cast<uint64_t>(st.st_blocks) * 512, uint64_t(1) << 20) << "the holes were written out";
    NativeFile in = NativeFile::OpenForReading(copy);
    char bytes[4];
    EXPECT_EQ(in.Read(bytes, 4), 4u);
    EXPECT_EQ(std::string(bytes, 4), "head");
    // Finding "tail" at its old offset shows that the hole was skipped over, not cut out.
    in.Seek((uint64_t(1) << 30) - 4);
    EXPECT_EQ(in.Read(bytes, 4), 4u);
    EXPECT_EQ(std::string(bytes, 4), "tail");
}

TEST(PrivateFiles, AFileWrittenInPlaceOfAnotherOrAsItsCopyTakesItsPermissions) {
    TempDir temp;
    // With no umask, a new file made with ordinary default permissions would come out wider than
    // 0600 and fail the checks below.
    const mode_t umaskBefore = ::umask(0);
    const fs::path version = temp.Path() / "version";
    WriteFileBytes(version, "old");
    ::chmod(version.c_str(), 0600);
    {
        AtomicFile out(version);
        out.Write("new", 3);
        out.Commit();
    }
    EXPECT_EQ(ReadFileBytes(version), "new");
    // The mode is that of the file replaced; the writer was never told it.
    EXPECT_EQ(ModeOf(version), 0600u);

    const fs::path backup = temp.Path() / "pre_recovery_version";
    {
        NativeFile source = NativeFile::OpenForReading(version);
        AtomicFile out(backup);
        // No file stands at the backup path to take permissions from, so the mode expected below
        // is that of the source. The free path is also why CommitNoReplace must return true.
        out.CopyFrom(source);
        EXPECT_TRUE(out.CommitNoReplace());
    }
    EXPECT_EQ(ReadFileBytes(backup), "new");
    EXPECT_EQ(ModeOf(backup), 0600u);
    ::umask(umaskBefore);
}

TEST(JSONBounded, StopsAtTheValueBoundAndSaysSo) {
    // The array, three strings, the object and its null make 1 + 3 + 1 + 1 = 6; the key "a" is not
    // counted. The bound is inclusive: 6 passes and 5 does not.
    const std::string text = "[\"\",\"\",\"\",{\"a\":null}]";  // six values
    bool exceeded = false;
    EXPECT_TRUE(krocore::serialization::JSONParseBounded(text.data(), text.size(), 6, exceeded));
    EXPECT_FALSE(exceeded);
    EXPECT_FALSE(krocore::serialization::JSONParseBounded(text.data(), text.size(), 5, exceeded));
    EXPECT_TRUE(exceeded);
    // Text that is not JSON is no bound exceeded.
    EXPECT_FALSE(krocore::serialization::JSONParseBounded("[1,", 3, 100, exceeded));
    // The flag was still true from the call before, so this also shows that each parse sets it
    // afresh.
    EXPECT_FALSE(exceeded);
}

}  // namespace
