/*
 * Runs the folder, file and byte-stream classes on real entries in temporary folders and compares
 * what the calls report with what is left on disk. Dir and File hold a path, which a successful
 * Rename moves along and a refused one leaves alone. The streams open a File and throw a
 * kro_exception whose text gives the action, the path and the reason. Small helpers turn a walk, a
 * thrown message or a blocked call into something a test can check. Where a platform lacks links,
 * FIFOs, byte names or modes, the tests skip or leave out those cases.
 */
#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include "krocore/config/Config.h"
#include "krocore/filesupport/ByteStream.h"
#include "krocore/filesupport/CommonDirs.h"
#include "krocore/filesupport/Dir.h"
#include "krocore/filesupport/File.h"
#include "filesupport/PathText.h"
#ifndef _WIN32
#include "filesupport/PosixFile.h"
#endif
#include "krocore/utility/FileUtils.h"
#include "support/TestPlatform.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using krocore::UTF16String;
using krocore::config::kro_exception;
using krocore::filesupport::Dir;
using krocore::filesupport::File;
using krocore::filesupport::NameFilter;
using krocore::filesupport::NativeToBytes;
using krocore::filesupport::NativeToUTF16;
using krocore::utility::AsciiToUTF16;
using testsupport::Exists;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

UTF16String U(const char* ascii) { return AsciiToUTF16(ascii); }

// The reason given for a path under a regular file: ENOTDIR on POSIX; Windows
// reports such a path as not found (ERROR_PATH_NOT_FOUND).
#ifdef _WIN32
const std::string kUnderAFile = "No such file or directory";
#else
const std::string kUnderAFile = "Not a directory";
#endif

// The native names the walk yields, in order.
std::vector<std::string> Walk(const Dir& dir, bool includeHidden = true,
                              const krocore::filesupport::CancelCallback* cancel = nullptr,
                              boost::shared_ptr<NameFilter> filter = {}) {
    std::vector<std::string> names;
    // Names are collected as native bytes, so they can be compared with byte literals, including
    // names outside ASCII. A walk with nothing to yield equals EndSubdirs at once and gives an
    // empty list.
    for (auto it = dir.BeginSubdirs(includeHidden, cancel, filter); it != dir.EndSubdirs(); ++it)
        names.push_back(NativeToBytes((*it).NativePath().filename()));
    return names;
}

}  // namespace

TEST(Dir, PathsAndNames) {
    TempDir tmp;
    const std::string base = NativeToBytes(tmp.Path());
    // The slash at the end must be dropped: the last component of "/hub/" is empty for
    // std::filesystem, and GetName would then have nothing to return.
    Dir dir(NativeToUTF16(base + "/hub/"));
    EXPECT_EQ(dir.FullPathMultiByte(), base + "/hub");
    EXPECT_EQ(dir.GetName(), U("hub"));
    EXPECT_EQ(dir.Parent().FullPathMultiByte(), base);
    Dir child(dir, U("A.kv"));
    // A child's name joins with the platform's separator ("/", or "\\" on Windows).
    const fs::path childPath = fs::path(base + "/hub") / "A.kv";
    EXPECT_EQ(child.FullPathMultiByte(), NativeToBytes(childPath));
    EXPECT_EQ(child.FullPath(), NativeToUTF16(childPath));
    // Building a Dir only forms a path. Neither hub nor A.kv was made on disk.
    EXPECT_FALSE(child.Exists());
    EXPECT_TRUE(Dir().Empty());
}

TEST(Dir, WalkYieldsEverySubfolderOnceInByteOrder) {
    TempDir tmp;
    for (const char* name : {"b", "C", "a", "\xC3\xA9t\xC3\xA9", "_x", "Z", ".git"}) fs::create_directory(tmp.Path() / fs::u8path(name));
    WriteFileBytes(tmp.Path() / "c.txt", "not a folder");
    // Byte order puts the dot (0x2E) first, then capitals, the underscore (0x5F), small letters,
    // and last the names that begin with 0xC3. A sort by locale or without regard to case would
    // give another order.
    std::vector<std::string> expected = {".git", "C", "Z", "_x", "a", "b", "\xC3\xA9t\xC3\xA9"};
    // Names that differ only in case are two folders where names are bytes (not
    // on Windows, whose names ignore case).
    if (testsupport::PathsAreBytes()) {
        fs::create_directory(tmp.Path() / "B");
        // "B" (0x42) belongs between ".git" and "C" (0x43), hence the second position.
        expected.insert(expected.begin() + 1, "B");
    }
    // A link to a folder is walked like a folder, a dangling one is not.
    if (testsupport::PlatformMakesSymlinks()) {
        fs::create_directory_symlink(tmp.Path() / "a", tmp.Path() / "link");
        fs::create_directory_symlink(tmp.Path() / "gone", tmp.Path() / "dangling");
        // "link" sorts after "b" and before the name that begins with 0xC3, so it goes in just
        // ahead of the last element.
        expected.insert(expected.end() - 1, "link");
    }
    EXPECT_EQ(Walk(Dir(tmp.Path())), expected);
}

TEST(Dir, WalkChoosesByHiddenFlagFilterAndCancel) {
    TempDir tmp;
    for (const char* name : {".hidden", "a.kv", "b.kv2", "c"}) fs::create_directory(tmp.Path() / name);
    Dir dir(tmp.Path());

    EXPECT_EQ(Walk(dir, false), (std::vector<std::string>{"a.kv", "b.kv2", "c"}));

    // The filter looks for ".kv" anywhere in the name, so "b.kv2" passes too, while ".hidden" and
    // "c" do not.
    auto filter = boost::make_shared<NameFilter>([](const UTF16String& name) { return name.find(u".kv") != UTF16String::npos; });
    EXPECT_EQ(Walk(dir, true, nullptr, filter), (std::vector<std::string>{"a.kv", "b.kv2"}));

    int asked = 0;
    // The walk asks before it yields a folder. The first two answers are false and let ".hidden"
    // and "a.kv" through; the third is true, and the walk then ends just as a finished one does.
    krocore::filesupport::CancelCallback cancel = [&asked] { return ++asked > 2; };
    EXPECT_EQ(Walk(dir, true, &cancel), (std::vector<std::string>{".hidden", "a.kv"}));
}

TEST(Dir, WalkUsesTheListTakenAtTheStart) {
    TempDir tmp;
    for (const char* name : {"A.kv", "B.kv", "C.kv", "D.kv"}) fs::create_directory(tmp.Path() / name);
    Dir hub(tmp.Path());

    std::vector<std::string> seen;
    for (auto it = hub.BeginSubdirs(true, nullptr, {}); it != hub.EndSubdirs(); ++it) {
        Dir project = *it;
        // The name is noted before the rename below, which changes the path that `project` holds.
        seen.push_back(NativeToBytes(project.NativePath().filename()));
        if (seen.size() == 1) {
            // Renamed to a name that sorts later: it must not come round again.
            ASSERT_TRUE(project.Rename(U("Z.kv2")));
            fs::remove(tmp.Path() / "C.kv");     // removed before its turn: skipped
            fs::create_directory(tmp.Path() / "E.kv");  // made during the walk: not in the list
        }
    }
    // D.kv still comes after the gap left by C.kv, so a vanished folder is passed over and does
    // not end the walk.
    EXPECT_EQ(seen, (std::vector<std::string>{"A.kv", "B.kv", "D.kv"}));
}

TEST(Dir, MissingFolderOrFileHasNoSubfolders) {
    TempDir tmp;
    // A missing folder, a plain file and an empty path all give an empty walk without an
    // exception, so callers need no check beforehand.
    EXPECT_TRUE(Walk(Dir(tmp.Path() / "missing" / "deeper")).empty());
    WriteFileBytes(tmp.Path() / "plain", "x");
    EXPECT_TRUE(Walk(Dir(tmp.Path() / "plain")).empty());
    EXPECT_TRUE(Walk(Dir()).empty());
}

TEST(Dir, NonUTF8NameIsFoundRenamedAndReported) {
    if (!testsupport::PathsAreBytes()) GTEST_SKIP() << "POSIX byte names that are not UTF-8; Windows names are UTF-16";
    TempDir tmp;
    // In UTF-8 the byte 0xE9 opens a three-byte sequence, but here a dot follows it, so the name
    // has no valid reading as UTF-8.
    const std::string nativeName = "caf\xE9.kv";  // Latin-1, not UTF-8
    fs::create_directory(tmp.Path() / nativeName);
    Dir hub(tmp.Path());

    auto it = hub.BeginSubdirs(true, nullptr, {});
    ASSERT_TRUE(it != hub.EndSubdirs());
    Dir project = *it;
    // The folder is the only entry, so the walk must yield it once and then stop.
    EXPECT_TRUE(++it == hub.EndSubdirs());
    EXPECT_EQ(project.FullPathMultiByte(), tmp.Path().string() + "/" + nativeName);

    // The name's UTF-16 form leads back to the same folder, also via a full path.
    const UTF16String name = project.GetName();
    EXPECT_TRUE(Dir(hub, name).Exists());
    EXPECT_TRUE(Dir(project.FullPath()).Exists());

    // The title and extension split the same way as for any name.
    File asName(name);
    EXPECT_EQ(asName.GetExtension(true), U(".kv"));
    // The title carries the odd byte in its UTF-16 form, and Rename has to turn it back into the
    // same single byte. A substitute character here would give the folder a different name on
    // disk.
    ASSERT_TRUE(project.Rename(asName.GetTitle() + U(".kv2")));
    EXPECT_TRUE(fs::is_directory(tmp.Path() / "caf\xE9.kv2"));
    EXPECT_FALSE(fs::exists(tmp.Path() / nativeName));
    EXPECT_EQ(project.FullPathMultiByte(), tmp.Path().string() + "/caf\xE9.kv2");
}

TEST(Dir, RenameNeverReplacesAnExistingEntry) {
    TempDir tmp;
    fs::create_directory(tmp.Path() / "A.kv");
    // The file inside shows later that the refused renames left the source folder whole.
    WriteFileBytes(tmp.Path() / "A.kv" / "inside", "kept");
    fs::create_directory(tmp.Path() / "emptyFolder");  // rename(2) alone would replace this one
    WriteFileBytes(tmp.Path() / "aFile", "file");

    Dir project(tmp.Path() / "A.kv");
    for (const char* taken : {"emptyFolder", "aFile"}) {
        SCOPED_TRACE(taken);
        EXPECT_FALSE(project.Rename(U(taken)));
        // After a refusal the object must still name the folder where it stands, or the next call
        // on it would go to the wrong entry.
        EXPECT_EQ(project.FullPathMultiByte(), NativeToBytes(tmp.Path() / "A.kv"));
    }
    EXPECT_EQ(ReadFileBytes(tmp.Path() / "A.kv" / "inside"), "kept");
    EXPECT_TRUE(fs::is_empty(tmp.Path() / "emptyFolder"));
    EXPECT_EQ(ReadFileBytes(tmp.Path() / "aFile"), "file");

    // An empty name, the two dot names and a name with a separator do not name an entry in the
    // same folder. "x/y" would be a move into another folder.
    for (const char* bad : {"", ".", "..", "x/y"}) EXPECT_FALSE(project.Rename(U(bad))) << bad;
    EXPECT_FALSE(Dir(tmp.Path() / "missing").Rename(U("other")));
    EXPECT_FALSE(fs::exists(tmp.Path() / "other"));
}

TEST(File, RenameNeverReplacesAnExistingEntry) {
    TempDir tmp;
    WriteFileBytes(tmp.Path() / "sync.sqlite3", "database");
    WriteFileBytes(tmp.Path() / "pre_recovery_sync.sqlite3", "older");
    fs::create_directory(tmp.Path() / "folder");
    File sync(Dir(tmp.Path()), U("sync.sqlite3"));

    for (const char* taken : {"pre_recovery_sync.sqlite3", "folder"}) {
        SCOPED_TRACE(taken);
        // Refusing a file matters most here, because a plain rename(2) replaces an existing file
        // without a word and "older" would be lost.
        EXPECT_FALSE(sync.Rename(U(taken)));
        EXPECT_EQ(sync.FullPathMultiByte(), NativeToBytes(tmp.Path() / "sync.sqlite3"));
    }
    EXPECT_EQ(ReadFileBytes(tmp.Path() / "sync.sqlite3"), "database");
    EXPECT_EQ(ReadFileBytes(tmp.Path() / "pre_recovery_sync.sqlite3"), "older");

    fs::remove(tmp.Path() / "pre_recovery_sync.sqlite3");
    // With the name free, the same call succeeds and the object follows the file to its new path.
    // The checks after it depend on that, so a failure stops the test.
    ASSERT_TRUE(sync.Rename(U("pre_recovery_sync.sqlite3")));
    EXPECT_EQ(sync.FullPathMultiByte(), NativeToBytes(tmp.Path() / "pre_recovery_sync.sqlite3"));
    EXPECT_EQ(ReadFileBytes(tmp.Path() / "pre_recovery_sync.sqlite3"), "database");
    EXPECT_FALSE(fs::exists(tmp.Path() / "sync.sqlite3"));
}

// The path taken where the file system refuses RENAME_NOREPLACE.
TEST(File, RenameFallbackAlsoRefusesExistingEntries) {
#ifdef _WIN32
    GTEST_SKIP() << "the POSIX half's fallback where rename(2) has no RENAME_NOREPLACE; its targets include a symbolic link";
#else
    TempDir tmp;
    const fs::path& t = tmp.Path();
    fs::create_directory(t / "folder");
    fs::create_directory(t / "emptyFolder");
    WriteFileBytes(t / "file", "source");
    WriteFileBytes(t / "taken", "kept");
    fs::create_symlink(t / "nowhere", t / "dangling");

    using krocore::filesupport::RenameNoReplaceByLinkOrCheck;
    // Files and folders are both tried because a hard link, which fails by itself when the name is
    // taken, cannot in general be made to a folder. With three targets this makes six pairs.
    for (const char* source : {"file", "folder"}) {
        for (const char* target : {"taken", "emptyFolder", "dangling"}) {
            SCOPED_TRACE(std::string(source) + " -> " + target);
            // The result is an errno value, with 0 for success. The dangling link must count as
            // taken, though a check that follows links would find nothing there.
            EXPECT_EQ(RenameNoReplaceByLinkOrCheck(t / source, t / target), EEXIST);
            EXPECT_TRUE(fs::exists(t / source));
        }
    }
    EXPECT_EQ(ReadFileBytes(t / "taken"), "kept");
    EXPECT_TRUE(fs::is_empty(t / "emptyFolder"));

    EXPECT_EQ(RenameNoReplaceByLinkOrCheck(t / "file", t / "moved"), 0);
    EXPECT_EQ(RenameNoReplaceByLinkOrCheck(t / "folder", t / "movedFolder"), 0);
    // The old name must be gone as well, since making a link alone would leave the file under both
    // names.
    EXPECT_FALSE(fs::exists(t / "file"));
    EXPECT_EQ(ReadFileBytes(t / "moved"), "source");
    EXPECT_TRUE(fs::is_directory(t / "movedFolder"));
    EXPECT_FALSE(fs::exists(t / "folder"));
    EXPECT_EQ(RenameNoReplaceByLinkOrCheck(t / "missing", t / "other"), ENOENT);
#endif
}

TEST(File, ExistsOnlyForRegularFilesAndLinksToThem) {
    TempDir tmp;
    WriteFileBytes(tmp.Path() / "regular", "x");
    fs::create_directory(tmp.Path() / "folder");
    Dir dir(tmp.Path());
    if (testsupport::PlatformMakesSymlinks()) {
        fs::create_symlink(tmp.Path() / "regular", tmp.Path() / "link");
        fs::create_symlink(tmp.Path() / "nothing", tmp.Path() / "dangling");
        // Exists answers for what a link leads to: true for the one that ends at a regular file,
        // false for the one that ends at nothing.
        EXPECT_TRUE(File(dir, U("link")).Exists());
        EXPECT_FALSE(File(dir, U("dangling")).Exists());
    }

    EXPECT_TRUE(File(dir, U("regular")).Exists());
    EXPECT_FALSE(File(dir, U("folder")).Exists());
    EXPECT_FALSE(File(dir, U("missing")).Exists());
    EXPECT_FALSE(File().Exists());
}

TEST(File, CreateKeepsOrEmptiesAndThrowsOnFailure) {
    TempDir tmp;
    File file(Dir(tmp.Path()), U("version"));
    // With false, Create makes a missing file and leaves the bytes of an existing one alone. With
    // true it empties the file, as the calls below show.
    file.Create(false);
    EXPECT_TRUE(file.Exists());
    EXPECT_EQ(ReadFileBytes(tmp.Path() / "version"), "");

    WriteFileBytes(tmp.Path() / "version", "content");
    file.Create(false);
    EXPECT_EQ(ReadFileBytes(tmp.Path() / "version"), "content");
    file.Create(true);
    EXPECT_EQ(ReadFileBytes(tmp.Path() / "version"), "");

    // The parent is a file, so this fails even for root.
    File impossible(Dir(tmp.Path() / "version"), U("child"));
    try {
        impossible.Create(false);
        // Reached only when Create returns normally, which would otherwise let the test pass
        // without checking the message.
        ADD_FAILURE() << "no exception";
    } catch (const kro_exception& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to create file: " + (tmp.Path() / "version" / "child").string() + ": " + kUnderAFile);
    }
}

TEST(File, NameTitleAndExtension) {
    struct Case {
        const char* name;
        const char* withDot;
        const char* withoutDot;
        const char* title;
    };
    // The last dot splits the name, so "my.project.KV" gives "my.project" and ".KV" with its case
    // kept. A dot at the very start does not split, so ".profile" is all title. In these rows the
    // title followed by the extension with its dot gives back the whole name, which renaming
    // relies on.
    const Case cases[] = {
        {"A.kv", ".kv", "kv", "A"},
        {"A.kv2", ".kv2", "kv2", "A"},
        {"my.project.KV", ".KV", "KV", "my.project"},
        {"A", "", "", "A"},
        {"A.", ".", "", "A"},
        {".profile", "", "", ".profile"},
        {"..", "", "", ".."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        File bare(U(c.name));
        // The folder's own name has a dot, so a search that ran past the file name would find an
        // extension for "A" in "where.d".
        File inFolder(Dir(fs::path("/some/where.d")), U(c.name));
        for (const File& file : {bare, inFolder}) {
            EXPECT_EQ(file.GetName(), U(c.name));
            EXPECT_EQ(file.GetExtension(true), U(c.withDot));
            EXPECT_EQ(file.GetExtension(false), U(c.withoutDot));
            EXPECT_EQ(file.GetTitle(), U(c.title));
        }
    }
    File file(Dir(fs::path("/hub/A.kv")), U("version"));
    EXPECT_EQ(file.GetDir().FullPathMultiByte(), "/hub/A.kv");
    EXPECT_EQ(file.FullPath(), NativeToUTF16(fs::path("/hub/A.kv") / "version"));
}

// --- byte streams ---

namespace {

using krocore::filesupport::IPlatformByteStream;
using krocore::filesupport::OPlatformByteStream;
using krocore::utility::Flags;

const Flags<unsigned int> kBinary(krocore::filesupport::kStreamBinary);

// This is a view of the string's bytes and not a copy, so the string must outlive its use. A
// temporary, as in Bytes("XY"), lasts until the end of the full expression, which covers the
// WriteBlock call.
const unsigned char* Bytes(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// Runs `action` and gives the message of the kro_exception it throws.
template <class Action>
std::string FailureOf(Action action) {
    try {
        action();
    } catch (const kro_exception& e) {
        return e.what();
    }
    // No expected message equals this text, so an action that fails to throw shows up in the
    // caller's comparison.
    return "no exception";
}

}  // namespace

TEST(ByteStream, ShortRewriteLeavesNoTailAndKeepsZeroBytes) {
    TempDir tmp;
    WriteFileBytes(tmp.Path() / "version", "a much longer earlier content");
    File file(tmp.Path() / "version");
    // The explicit count keeps the string from ending at the first zero byte. It takes in the
    // literal's own closing zero too, so the ten bytes include three zeros, one of them last.
    const std::string text("new\0te\0xt", 10);
    {
        OPlatformByteStream out(file, kBinary);
        out.WriteBlock(Bytes(text), static_cast<unsigned int>(text.size()));
        // Writing covers only the first 10 of the 29 old bytes. Truncate cuts off the other 19,
        // which would otherwise stay behind the new text.
        out.Truncate(text.size(), true);
    }
    EXPECT_EQ(ReadFileBytes(tmp.Path() / "version"), text);

    IPlatformByteStream in(file, kBinary);
    ASSERT_EQ(in.Length(), text.size());
    // Filled with 'x' so that a zero byte in the result can only have come from the file.
    std::string back(text.size(), 'x');
    EXPECT_EQ(in.ReadBlock(reinterpret_cast<unsigned char*>(&back[0]), 10), 10u);
    EXPECT_EQ(back, text);
}

TEST(ByteStream, WritingStartsAtTheFirstByteAndKeepsTheRest) {
    TempDir tmp;
    WriteFileBytes(tmp.Path() / "f", "abcdef");
    {
        OPlatformByteStream out(File(tmp.Path() / "f"), kBinary);
        // Opening for writing does not empty the file: two bytes are replaced and "cdef" stays. A
        // caller that wants a shorter file must call Truncate.
        out.WriteBlock(Bytes("XY"), 2);
    }
    EXPECT_EQ(ReadFileBytes(tmp.Path() / "f"), "XYcdef");
    {
        OPlatformByteStream out(File(tmp.Path() / "f"), kBinary);
        out.Truncate(0, true);
    }
    EXPECT_EQ(ReadFileBytes(tmp.Path() / "f"), "");
}

// Runs `action` and fails the whole program when it has not returned within
// `limit`: a blocking open must fail the test, not hang the suite.
void WithinTimeLimit(const std::function<void()>& action, std::chrono::seconds limit = std::chrono::seconds(10)) {
    // The promise is shared because the waiting side can wake and return while the thread is still
    // inside set_value. A promise local to this function could then be destroyed under it.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    // A blocked thread could never be joined, so it is detached. `action` may capture the caller's
    // locals by reference, since this function returns only after the action has finished. An
    // exception must not leave the action, as that would end the program through std::terminate.
    std::thread([action, done] {
        action();
        done->set_value();
    }).detach();
    if (finished.wait_for(limit) != std::future_status::ready) {
        std::cerr << "blocked for " << limit.count() << " s: " << testing::UnitTest::GetInstance()->current_test_info()->name()
                  << std::endl;
        // Ends the process without running destructors or exit handlers while the other thread is
        // still blocked. The message above is flushed first.
        std::_Exit(1);
    }
}

TEST(ByteStream, OnlyRegularFilesAreOpenedAndNothingBlocks) {
    if (!testsupport::PlatformHasFifos() || !testsupport::PlatformMakesSymlinks())
        GTEST_SKIP() << "FIFOs and symbolic links (POSIX; not the Windows build)";
    TempDir tmp;
    const fs::path t = tmp.Path();
    WriteFileBytes(t / "outside", "outside bytes");
    ASSERT_TRUE(testsupport::MakeFifo(t / "fifo"));
    fs::create_symlink(t / "outside", t / "link");
    fs::create_symlink(t / "nowhere", t / "dangling");
    struct Case {
        const char* name;
        std::string reason;
    };
    // Both links give the same reason, whether or not their target exists, so the entry itself is
    // judged and not what it leads to.
    const Case cases[] = {
        {"fifo", "not a regular file"},
        {"link", "is a symbolic link, which is not followed"},
        {"dangling", "is a symbolic link, which is not followed"},
    };
    for (const Case& c : cases) {
        const fs::path path = t / c.name;
        // A plain open of a FIFO waits for the other end, for reading and for writing alike, and
        // no other end ever comes here.
        WithinTimeLimit([&] {
            EXPECT_EQ(FailureOf([&] { IPlatformByteStream(File(path), kBinary); }),
                      "Unable to open file for reading: " + path.string() + ": " + c.reason);
            EXPECT_EQ(FailureOf([&] { OPlatformByteStream(File(path), kBinary); }),
                      "Unable to open file for writing: " + path.string() + ": " + c.reason);
        });
    }
    EXPECT_EQ(ReadFileBytes(t / "outside"), "outside bytes");
    // An open that followed the dangling link and created files would have made this entry.
    EXPECT_FALSE(Exists(t / "nowhere"));
}

TEST(ByteStream, FailuresNameTheActionThePathAndTheReason) {
    TempDir tmp;
    WriteFileBytes(tmp.Path() / "plain", "x");
    const fs::path missing = tmp.Path() / "missing";
    const fs::path underFile = tmp.Path() / "plain" / "child";
    unsigned char byte = 0;

    struct Case {
        std::string expected;
        std::function<void()> action;
    };
    std::vector<Case> cases = {
        {"Unable to open file for reading: " + missing.string() + ": No such file or directory",
         [&] { IPlatformByteStream(File(missing), kBinary); }},
        {"Unable to open file for writing: " + missing.string() + ": No such file or directory",
         [&] { OPlatformByteStream(File(missing), kBinary); }},
        {"Unable to open file for writing: " + underFile.string() + ": " + kUnderAFile,
         [&] { OPlatformByteStream(File(underFile), kBinary); }},
        {"Unable to open file for reading: " + tmp.Path().string() + ": Is a directory",
         [&] { IPlatformByteStream(File(tmp.Path()), kBinary); }},
    };
    // A device is not a regular file: neither stream opens one (POSIX devices).
    if (testsupport::PlatformHasPosixDevices()) {
        // The stream must throw while it is being opened, so the write that follows it is not
        // reached. Otherwise the message would be about a full device.
        cases.push_back({"Unable to open file for writing: /dev/full: not a regular file",
                         [&] { OPlatformByteStream(File(fs::path("/dev/full")), kBinary).WriteBlock(&byte, 1); }});
        cases.push_back({"Unable to open file for reading: /dev/zero: not a regular file",
                         [&] { IPlatformByteStream(File(fs::path("/dev/zero")), kBinary); }});
    }
    // The whole text is compared, so a change in the wording, the path or the order of the parts
    // fails here.
    for (const Case& c : cases) EXPECT_EQ(FailureOf(c.action), c.expected);
    EXPECT_FALSE(fs::exists(missing));  // opening for writing never creates
}

TEST(ByteStream, ReadOnlyFileRefusesWriting) {
    if (!testsupport::ModesDenyAccess()) GTEST_SKIP() << "root may write any file (Windows has no such modes)";
    TempDir tmp;
    WriteFileBytes(tmp.Path() / "locked", "kept");
    // This replaces the whole mode, leaving read access for the owner and nothing else. The folder
    // stays writable, which is what removing the file later depends on.
    fs::permissions(tmp.Path() / "locked", fs::perms::owner_read);
    EXPECT_EQ(FailureOf([&] { OPlatformByteStream(File(tmp.Path() / "locked"), kBinary); }),
              "Unable to open file for writing: " + (tmp.Path() / "locked").string() + ": Permission denied");
    EXPECT_EQ(ReadFileBytes(tmp.Path() / "locked"), "kept");
}

// --- helpers around folders ---

TEST(FileUtils, EnsureDirectoryExistsMakesMissingParents) {
    TempDir tmp;
    // Three levels are missing, and one has spaces in its name, so a single call has to make the
    // parents as well.
    const fs::path deep = tmp.Path() / "Tandrels Local Hub" / "A.kv2" / "git";
    EXPECT_TRUE(krocore::utility::FileUtils::EnsureDirectoryExists(NativeToUTF16(deep)));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(krocore::utility::FileUtils::EnsureDirectoryExists(NativeToUTF16(deep)));  // already there

    WriteFileBytes(tmp.Path() / "plain", "x");
    // An existing entry is enough only if it is a folder. A plain file at the name, or above it,
    // gives false and not an exception, as does an empty path.
    EXPECT_FALSE(krocore::utility::FileUtils::EnsureDirectoryExists(NativeToUTF16(tmp.Path() / "plain")));
    EXPECT_FALSE(krocore::utility::FileUtils::EnsureDirectoryExists(NativeToUTF16(tmp.Path() / "plain" / "sub")));
    EXPECT_FALSE(krocore::utility::FileUtils::EnsureDirectoryExists(UTF16String()));
}

namespace {

using testsupport::ScopedEnv;

// The folder is asked for anew on every call, so the test would notice an answer kept from an
// earlier environment.
std::string SharedDocuments() { return krocore::filesupport::commondirs::KROSharedDocumentsDir().FullPathMultiByte(); }

}  // namespace

TEST(CommonDirs, SharedDocumentsFollowsTheEnvironment) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX HOME, XDG_DOCUMENTS_DIR and the user database; Windows has known folders instead";
#else
    // A configuration folder without user-dirs.dirs, so that the machine's own does not count.
    testsupport::TempDir config;
    ScopedEnv noUserDirs("XDG_CONFIG_HOME", config.Path().c_str());
    {
        ScopedEnv home("HOME", "/home/editor");
        ScopedEnv documents("XDG_DOCUMENTS_DIR", nullptr);
        EXPECT_EQ(SharedDocuments(), "/home/editor/Documents");
        {
            ScopedEnv set("XDG_DOCUMENTS_DIR", "/media/work/Docs");
            // The variable's value is the documents folder itself and nothing is added to it,
            // unlike HOME, which gets "/Documents".
            EXPECT_EQ(SharedDocuments(), "/media/work/Docs");
        }
        ScopedEnv empty("XDG_DOCUMENTS_DIR", "");
        // A variable that is set but empty counts as unset, so the result is again built from HOME
        // and is not an empty path.
        EXPECT_EQ(SharedDocuments(), "/home/editor/Documents");
    }
    ScopedEnv home("HOME", nullptr);
    ScopedEnv documents("XDG_DOCUMENTS_DIR", nullptr);
    // Without HOME, the home folder comes from the user database. getpwuid returns null when the
    // user has no entry there, so this is checked before pw_dir is read.
    const passwd* entry = getpwuid(geteuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(SharedDocuments(), std::string(entry->pw_dir) + "/Documents");
#endif
}
