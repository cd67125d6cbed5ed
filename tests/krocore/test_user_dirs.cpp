// The Documents folder by the desktop's convention: the XDG_DOCUMENTS_DIR
// line of user-dirs.dirs as xdg-user-dirs writes it, and the order in which
// the environment, that file and ~/Documents are asked.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "filesupport/UserDirs.h"
#include "krocore/filesupport/CommonDirs.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using krocore::filesupport::DocumentsFromUserDirs;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

struct UserDirsCase {
    const char* label;
    const char* text;
    const char* expected;  // below the home folder ("" for the home folder itself), or absolute; null: not found
};

// The parser is handed the home folder as an argument, so this path need not exist.
const char kHome[] = "/home/editor";

}  // namespace

TEST(UserDirs, DocumentsLineAsXdgUserDirsWritesIt) {
    // The name must match as a whole, so XDG_DOCUMENTS_DIRS does not count, and $HOME must be
    // followed by a slash or the closing quote, so $HOMEDIR is refused. A value is accepted only
    // in quotes and only as absolute or below $HOME. A line that is refused leaves an earlier good
    // one in force.
    const UserDirsCase cases[] = {
        {"below the home folder", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "Dokumente"},
        {"as xdg-user-dirs-update writes the whole file",
         "# This file is written by xdg-user-dirs-update\n"
         "# If you want to change or add directories, just edit the line you're\n"
         "# interested in. All local changes will be retained on the next run.\n"
         "# Format is XDG_xxx_DIR=\"$HOME/yyy\", where yyy is a shell-escaped\n"
         "# homedir-relative path, or XDG_xxx_DIR=\"/yyy\", where /yyy is an\n"
         "# absolute path. No other format is supported.\n"
         "# \n"
         "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
         "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
         "XDG_MUSIC_DIR=\"$HOME/Musik\"\n",
         "Dokumente"},
        {"an absolute path", "XDG_DOCUMENTS_DIR=\"/srv/shared docs\"\n", "/srv/shared docs"},
        {"deeper below the home folder, with spaces", "XDG_DOCUMENTS_DIR=\"$HOME/My Files/Docs\"", "My Files/Docs"},
        {"escaped quote and backslash", "XDG_DOCUMENTS_DIR=\"$HOME/say \\\"hi\\\" \\\\ there\"\n",
         "say \"hi\" \\ there"},
        {"not ASCII", "XDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n", "Документы"},
        {"blanks around the equals sign and before the name", "  XDG_DOCUMENTS_DIR = \"$HOME/Docs\"\n", "Docs"},
        {"the home folder itself (the folder switched off)", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", ""},
        {"$HOME without its slash is the home folder too", "XDG_DOCUMENTS_DIR=\"$HOME\"\n", ""},
        {"the last line wins", "XDG_DOCUMENTS_DIR=\"$HOME/First\"\nXDG_DOCUMENTS_DIR=\"$HOME/Second\"\n", "Second"},
        {"a malformed line after a good one leaves the good one",
         "XDG_DOCUMENTS_DIR=\"$HOME/Good\"\nXDG_DOCUMENTS_DIR=$HOME/Bad\n", "Good"},
        {"a commented-out line", "# XDG_DOCUMENTS_DIR=\"$HOME/Old\"\n", nullptr},
        {"an empty file", "", nullptr},
        {"other folders only", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIRS=\"$HOME/Near\"\n", nullptr},
        {"no quotes", "XDG_DOCUMENTS_DIR=$HOME/Docs\n", nullptr},
        {"no closing quote", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\n", nullptr},
        {"a relative path", "XDG_DOCUMENTS_DIR=\"Docs\"\n", nullptr},
        {"another variable", "XDG_DOCUMENTS_DIR=\"$HOMEDIR/Docs\"\n", nullptr},
        {"no equals sign", "XDG_DOCUMENTS_DIR \"$HOME/Docs\"\n", nullptr},
        {"empty value", "XDG_DOCUMENTS_DIR=\"\"\n", nullptr},
    };
    const fs::path home(kHome);
    for (const UserDirsCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A path that no case can produce, so that a write to the output on failure would show.
        const fs::path untouched("/untouched");
        fs::path documents = untouched;
        const bool found = DocumentsFromUserDirs(c.text, home, documents);
        if (!c.expected) {
            EXPECT_FALSE(found);
            EXPECT_EQ(documents, untouched) << "left as it was";
            continue;
        }
        ASSERT_TRUE(found);
        const std::string expected = c.expected;
        // The empty text is handled first because joining it to the home path would add a trailing
        // slash, and that path does not compare equal to the home folder. A leading slash marks an
        // absolute result; the rest is joined to home.
        const fs::path expectedPath = expected.empty() ? home : expected[0] == '/' ? fs::path(expected) : home / expected;
        EXPECT_EQ(documents, expectedPath);
    }
}

TEST(UserDirs, TheDocumentsFolderAsksTheEnvironmentThenTheFileThenTheHomeFolder) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has the Documents known folder instead";
#else
    // Declared first and so destroyed last, after the variables that point into it have been dealt
    // with.
    TempDir temp;
    const fs::path home = temp.Path() / "home";
    const fs::path otherConfig = temp.Path() / "config elsewhere";
    fs::create_directories(home / ".config");
    fs::create_directories(otherConfig);
    // Asks afresh at each call, so the steps below also show that a changed variable or file takes
    // effect at once within the same process.
    const auto documents = [] { return krocore::filesupport::commondirs::KROSharedDocumentsDir().NativePath(); };

    // HOME leads into the temporary folder, and the other two variables are unset, so the settings
    // of the user who runs the test play no part.
    ScopedEnv setHome("HOME", home.c_str());
    ScopedEnv noDocuments("XDG_DOCUMENTS_DIR", nullptr);
    ScopedEnv noConfig("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(documents(), home / "Documents") << "no user-dirs.dirs";

    WriteFileBytes(home / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(documents(), home / "Dokumente") << "~/.config/user-dirs.dirs";
    {
        // Each override lives in its own block, so the next step starts again with XDG_CONFIG_HOME
        // unset.
        ScopedEnv empty("XDG_CONFIG_HOME", "");
        EXPECT_EQ(documents(), home / "Dokumente") << "an empty XDG_CONFIG_HOME is unset";
    }
    {
        // The text repeats the name of the other config folder but without its parent, so it is
        // the missing leading slash that gets it ignored.
        ScopedEnv relative("XDG_CONFIG_HOME", "config elsewhere");
        EXPECT_EQ(documents(), home / "Dokumente") << "a relative XDG_CONFIG_HOME is ignored";
    }
    {
        ScopedEnv config("XDG_CONFIG_HOME", otherConfig.c_str());
        // The file in ~/.config still names Dokumente at this point. Getting Documents shows that
        // a valid XDG_CONFIG_HOME replaces that folder and that there is no second look there.
        EXPECT_EQ(documents(), home / "Documents") << "XDG_CONFIG_HOME without the file";
        WriteFileBytes(otherConfig / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
        EXPECT_EQ(documents(), fs::path("/srv/docs")) << "$XDG_CONFIG_HOME/user-dirs.dirs";
        // The file just written still says /srv/docs, so both sources have an answer and the order
        // between them decides.
        ScopedEnv set("XDG_DOCUMENTS_DIR", "/media/work/Docs");
        EXPECT_EQ(documents(), fs::path("/media/work/Docs")) << "the environment wins over the file";
    }
    // Replaces the earlier content, so the Dokumente line is gone and the search ends at the
    // default below the home folder.
    WriteFileBytes(home / ".config" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    EXPECT_EQ(documents(), home / "Documents") << "a file without a Documents line";
    // The file has to go first, because a folder cannot be created under a name that is taken. The
    // entry then exists but cannot be read as a file, which must count as no answer.
    fs::remove(home / ".config" / "user-dirs.dirs");
    fs::create_directory(home / ".config" / "user-dirs.dirs");
    EXPECT_EQ(documents(), home / "Documents") << "a folder where the file would be";
#endif
}
