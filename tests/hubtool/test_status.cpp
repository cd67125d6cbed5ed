// `tandrels-hub status` over a hub with a folder in every state and with
// every reason the tool skips or fails on one: the line and the JSON object of
// each, in the tool's order; a locked store reported as locked; and the hub
// left exactly as it was, not even a journal made.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hubtool/SupportFixture.h"
#include "krocore/filesupport/HubLock.h"
#include "krocore/serialization/JSON.h"
#include "support/LockHolder.h"

namespace {

using namespace hubtool;
using krocore::serialization::JSONObject;
using testsupport::kOct4;
using testsupport::MakeProject;
using testsupport::ProcessResult;
using testsupport::WriteFileBytes;

// One row serves both outputs: the same values are matched against the JSON object and the plain
// line of a folder. A reason needs to give just the start of the text, so a row can end at "store
// is damaged: " and leave the underlying error open.
struct Expected {
    const char* folder;
    const char* state;
    const char* name;      // nullptr: null in JSON; "*": any text
    const char* modified;  // nullptr: null; "*": any time
    const char* reason;    // nullptr: null; else the reason starts with it
    // Compared whole and in order against the JSON array; the plain line is checked for the first
    // entry.
    std::vector<std::string> leftovers;
};

// A JSON member as text; `isNull` tells a null.
std::string Member(const JSONObject& object, const char* key, bool& isNull) {
    // A missing key, an empty pointer and a value that is not a string all come back as null. The
    // type test also has to precede the cast below, which throws on another type.
    const auto it = object.find(key);
    isNull = it == object.end() || !it->second || it->second->type() != typeid(krocore::UTF8String);
    if (isNull) return std::string();
    const auto& text = boost::any_cast<const krocore::UTF8String&>(*it->second);
    return std::string(text.data(), text.size());
}

// A missing member or one that is not an array gives an empty list, so a row with {} also matches
// an object without the key. An element that is not a string makes the cast throw, which fails the
// test.
std::vector<std::string> Strings(const JSONObject& object, const char* key) {
    std::vector<std::string> values;
    const auto it = object.find(key);
    if (it == object.end() || !it->second || it->second->type() != typeid(krocore::serialization::JSONArray))
        return values;
    for (const auto& value : boost::any_cast<const krocore::serialization::JSONArray&>(*it->second))
        values.push_back(boost::any_cast<const krocore::UTF8String&>(*value).c_str());
    return values;
}

// Picks one of four checks by `expected`. The nullptr branch has to come first, because the next
// one builds a std::string from the pointer.
void ExpectField(const JSONObject& object, const char* key, const char* expected, bool prefix = false) {
    bool isNull = false;
    const std::string value = Member(object, key, isNull);
    if (!expected) {
        EXPECT_TRUE(isNull) << key << " is \"" << value << "\"";
    } else if (std::string(expected) == "*") {
        EXPECT_FALSE(isNull) << key;
    } else if (prefix) {
        // Searching backwards from position 0 can match nowhere but at the start, so the result is
        // 0 for a prefix and npos for anything else.
        EXPECT_EQ(value.rfind(expected, 0), 0u) << key << " is \"" << value << "\"";
    } else {
        EXPECT_EQ(value, expected) << key;
    }
}

// GoogleTest builds a new fixture object for every TEST_F, so no test sees the folders another one
// made in its hub.
class HubStatus : public ::testing::Test {
protected:
    ToolHome home;
    fs::path Project(const char* name) const { return home.Hub() / name; }
    void Make(const char* folder, std::vector<std::string> args = {}) {
        // The project is named after its folder and saved at kOct4, which is why most rows of the
        // table repeat the folder as the name and give 2017-10-04T07:00:00Z. A project that needs
        // another name or time calls MakeProject itself, as Before1970.kv2 does.
        args.insert(args.end(), {"--name", folder, "--time", kOct4});
        MakeProject(Project(folder), args);
    }
    // Set aside by hand, as a run cut short after its renames leaves it.
    void SetAside(const char* folder) {
        // The store and its branch stay untouched, so production still lacks a recovery commit;
        // that is what separates Stuck.kv2 from a recovered folder.
        fs::rename(Project(folder) / "sync.sqlite3", Project(folder) / "pre_recovery_sync.sqlite3");
    }
};

// Built in a strict order: the folders to be recovered, the tool's run, the edits on its results,
// the remaining folders, and last the two status runs that are compared with the table.
TEST_F(HubStatus, EveryStateAndEveryReasonInTheToolsOrderWithoutAChange) {
    // Recovered by the real tool first, alone in the hub: a current folder, a
    // beta folder upgraded, and a beta folder whose new name is taken.
    Make("Recovered.kv2", {"--version-text", "{\"dataModel\":\"2.0\"}", "--deleted"});
    Make("Upgraded.kv");
    Make("Unrenamed.kv");
    // Takes the name Unrenamed.kv would be renamed to. Being empty, it also gets a row of its own
    // as "not a project".
    fs::create_directories(Project("Unrenamed.kv2"));
    Make("SavedSince.kv2", {"--version-text", "{\"dataModel\":\"2.0\"}"});
    Make("Interrupted.kv2", {"--deleted"});
    // Has to run before the folders below exist, or the tool would act on them too and they would
    // lose the states the table expects.
    home.Run(kRecoverAll);
    // One save after the run, which is the 1 in "1 commit(s) saved on production since".
    SaveOnProduction(Project("SavedSince.kv2"), "a save after the recovery");
    // Recovered, then made to look as a run cut short before its branch move
    // leaves it: production back at the parent, the value naming the commit.
    {
        // Read before either write below: once the branch file holds the parent, production no
        // longer names the recovery commit that the second write needs.
        const testsupport::StoreState recovered = testsupport::ShowStore(Project("Interrupted.kv2"));
        WriteFileBytes(Project("Interrupted.kv2") / "git" / "refs" / "heads" / "production", recovered.parent + "\n");
        WriteFileBytes(Project("Interrupted.kv2") / "git" / "production.move-4242", recovered.production + "\n");
    }

    // Then every other kind of folder.
    fs::create_directories(Project("Empty"));
    Make("NoSync.kv2", {"--no-sync"});
    Make("Fresh.kv2");
    // Written in the reverse of the order the table expects, so the leftovers cannot pass by being
    // listed as they were made.
    WriteFileBytes(Project("Fresh.kv2") / "pre_recovery_version.partial-4242", "half a backup");
    WriteFileBytes(Project("Fresh.kv2") / "pre_recovery_version.partial", "an old scratch");
    Make("NoGit.kv2");
    fs::remove_all(Project("NoGit.kv2") / "git");
    Make("BadHead.kv2");
    // HEAD names a branch that does not exist, so the database is sound but there is no commit to
    // read the properties from.
    WriteFileBytes(Project("BadHead.kv2") / "git" / "HEAD", "ref: refs/heads/nowhere\n");
    // Two ways for properties to fail: the first text breaks off inside a string and does not
    // parse, the second is valid JSON but a list, so it gets past the parser and fails when
    // decoded.
    const fs::path notJson = home.Home() / "not-json", wrongShape = home.Home() / "wrong-shape";
    WriteFileBytes(notJson, "{\"name\": \"half");
    WriteFileBytes(wrongShape, "[\"a list\"]");
    Make("NotJson.kv2", {"--properties-file", notJson.string()});
    Make("WrongShape.kv2", {"--properties-file", wrongShape.string()});
    Make("Damaged.kv2");
    // Replaces the whole database with 8192 letters, so not even the SQLite header is left and
    // opening it reports "file is not a database".
    WriteFileBytes(testsupport::ObjectDatabase(Project("Damaged.kv2")), std::string(8192, 'x'));
    // One second before the epoch, shown as 1969-12-31T23:59:59Z. The folder is still to be
    // recovered; the early date appears just as a reason.
    MakeProject(Project("Before1970.kv2"), {"--name", "Old", "--time", "-1"});
    Make("Recorded.kv2");
    // A run cut short after its renames, with nothing to finish: its branch
    // value names no commit of the store.
    Make("Undone.kv2", {"--deleted"});
    SetAside("Undone.kv2");
    // This value is what makes the folder "interrupted" and not "stuck": Stuck.kv2 below is built
    // the same way without it. Interrupted.kv2 names a real commit, so there the next run finishes
    // the move, while here it gives sync.sqlite3 back.
    WriteFileBytes(Project("Undone.kv2") / "git" / "production.move-4242", std::string(40, '1') + "\n");
    // The record exists while sync.sqlite3 is still in place, which is the state "recorded".
    WriteFileBytes(Project("Recorded.kv2") / "recovery_info.txt", "Project: Recorded.kv2\n");
    Make("Stuck.kv2", {"--deleted"});
    SetAside("Stuck.kv2");
    Make("StuckLink.kv2");
    fs::remove(Project("StuckLink.kv2") / "sync.sqlite3");
    // The link's target does not exist, so a check that follows links would find nothing here;
    // status has to look at the link itself.
    fs::create_symlink("nowhere", Project("StuckLink.kv2") / "pre_recovery_sync.sqlite3");
    Make("AsideDamaged.kv2");
    SetAside("AsideDamaged.kv2");
    WriteFileBytes(testsupport::ObjectDatabase(Project("AsideDamaged.kv2")), std::string(8192, 'x'));

    // Rows stand in ascending order of folder name and are matched to the output by position, so a
    // new folder above needs its row at the right place here.
    const std::vector<Expected> table = {
        {"AsideDamaged.kv2", "set aside", nullptr, nullptr,
         "whether production has the recovery commit cannot be told: file is not a database", {}},
        {"BadHead.kv2", "damaged", nullptr, nullptr, "store is damaged: HEAD does not lead to a commit: ", {}},
        {"Before1970.kv2", "to be recovered", "Old", "1969-12-31T23:59:59Z", "last modified before 1970", {}},
        {"Damaged.kv2", "damaged", nullptr, nullptr, "store is damaged: ", {}},
        {"Empty", "not a project", nullptr, nullptr, "no sync.sqlite3; no git folder", {}},
        {"Fresh.kv2", "to be recovered", "Fresh.kv2", "2017-10-04T07:00:00Z", nullptr,
         {"pre_recovery_version.partial", "pre_recovery_version.partial-4242"}},
        {"Interrupted.kv2", "interrupted", "Interrupted.kv2", "2017-10-04T07:00:00Z",
         "a run of the tool was cut short before it moved production to the recovery commit; the next run finishes it",
         {}},
        {"NoGit.kv2", "not a project", nullptr, nullptr, "no git folder", {}},
        {"NoSync.kv2", "not a project", "NoSync.kv2", "2017-10-04T07:00:00Z", "no sync.sqlite3", {}},
        {"NotJson.kv2", "unreadable", nullptr, nullptr, "the properties of HEAD are not JSON", {}},
        {"Recorded.kv2", "recorded", "Recorded.kv2", "2017-10-04T07:00:00Z",
         "an earlier run stopped before it set sync.sqlite3 aside", {}},
        {"Recovered.kv2", "recovered", "*", "*", "already recovered", {}},
        {"SavedSince.kv2", "recovered", "*", "*", "already recovered; 1 commit(s) saved on production since", {}},
        {"Stuck.kv2", "stuck", "Stuck.kv2", "2017-10-04T07:00:00Z",
         "set aside, but production has no recovery commit: every run skips it", {}},
        {"StuckLink.kv2", "stuck", "StuckLink.kv2", "2017-10-04T07:00:00Z",
         "pre_recovery_sync.sqlite3 is a symbolic link, not a set-aside database; set aside, but production", {}},
        {"Undone.kv2", "interrupted", "Undone.kv2", "2017-10-04T07:00:00Z",
         "a run of the tool was cut short with no commit it can finish; the next run gives sync.sqlite3 back", {}},
        {"Unrenamed.kv", "beta, not yet renamed", "*", "*", "recovered, but not renamed to Unrenamed.kv2, a name that is taken", {}},
        {"Unrenamed.kv2", "not a project", nullptr, nullptr, "no sync.sqlite3; no git folder", {}},
        {"Upgraded.kv2", "upgraded", "*", "*", "already recovered; upgraded from the beta folder Upgraded.kv", {}},
        {"WrongShape.kv2", "unreadable", nullptr, nullptr, "the properties of HEAD do not decode: ", {}},
    };

    // The hub's lock file the tool's run made is no folder: it has no line.
    ASSERT_TRUE(fs::is_regular_file(home.Hub() / krocore::filesupport::kHubLockFileName));
    // Taken after the last setup write, so any difference found at the end comes from the status
    // runs.
    const auto before = TreeDigest(home.Hub());
    // Two digests compare two moments and would miss a file made and removed in between, such as a
    // journal. The watch spans both runs and has to report nothing.
    ChangeWatch watch(home.Hub());
    const ProcessResult json = RunHub(home, {"status", home.Hub().string(), "--json"});
    // Without a folder: the tool's own hub in this HOME.
    const ProcessResult plain = RunHub(home, {"status"});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    EXPECT_EQ(json.err, "");

    const std::vector<std::string> jsonLines = testsupport::Lines(json.out);
    const std::vector<std::string> plainLines = testsupport::Lines(plain.out);
    // Fatal on a mismatch, because the loop indexes both lists by the table's row.
    ASSERT_EQ(jsonLines.size(), table.size()) << json.out;
    ASSERT_EQ(plainLines.size(), table.size()) << plain.out;
    for (size_t i = 0; i < table.size(); ++i) {
        const Expected& row = table[i];
        SCOPED_TRACE(std::string(row.folder) + ": " + jsonLines[i]);
        // Parsed line by line: the JSON output is one object per folder, not one array around them
        // all.
        const auto parsed = krocore::serialization::JSONParse(jsonLines[i].c_str(), jsonLines[i].size());
        ASSERT_TRUE(parsed && parsed->type() == typeid(JSONObject));
        const JSONObject& object = boost::any_cast<const JSONObject&>(*parsed);
        ExpectField(object, "folder", row.folder);
        ExpectField(object, "state", row.state);
        ExpectField(object, "name", row.name);
        ExpectField(object, "modified", row.modified);
        ExpectField(object, "reason", row.reason, true);
        EXPECT_EQ(Strings(object, "leftovers"), row.leftovers);

        // The line says the same.
        const std::string& line = plainLines[i];
        EXPECT_EQ(line.rfind(std::string(row.folder) + ": " + row.state, 0), 0u) << line;
        // The null test guards the std::string built from the pointer. Rows with null or "*" put
        // no demand on the plain line.
        if (row.name && std::string(row.name) != "*") {
            EXPECT_NE(line.find(std::string(", \"") + row.name + "\""), std::string::npos) << line;
        }
        if (row.modified && std::string(row.modified) != "*") {
            EXPECT_NE(line.find(std::string(", modified ") + row.modified), std::string::npos) << line;
        }
        if (row.reason) {
            EXPECT_NE(line.find(std::string(" -- ") + row.reason), std::string::npos) << line;
        }
        if (!row.leftovers.empty()) {
            // The bracket is left open in the expected text because further leftovers may follow
            // the first.
            EXPECT_NE(line.find("(leftovers: " + row.leftovers[0]), std::string::npos) << line;
        }
    }
    EXPECT_EQ(watch.Changes(), std::vector<std::string>());
    EXPECT_EQ(TreeDigest(home.Hub()), before);
}

TEST_F(HubStatus, AStoreLockedByAnotherProcessIsLockedNotDamaged) {
    struct Case {
        const char* sql;
        const char* state;
        const char* reason;  // nullptr: readable
    };
    const Case cases[] = {
        // Keeps every reader out.
        {"BEGIN EXCLUSIVE", "held", "store is held by another program: "},
        // A writer that has not reached its commit yet leaves readers in.
        {"BEGIN IMMEDIATE", "to be recovered", nullptr},
    };
    // Made once for both cases, since holding a lock changes nothing in the store.
    Make("Locked.kv2");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        testsupport::SQLiteLockHolder lock(testsupport::ObjectDatabase(Project("Locked.kv2")), c.sql);
        // Without this the second case could pass for the wrong reason: "to be recovered" is also
        // what a store with no lock on it gives.
        ASSERT_TRUE(lock.Held());
        const ProcessResult result = RunHub(home, {"status", home.Hub().string(), "--json"});
        lock.Release();
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        // The hub holds a single folder, so the whole output is one object.
        const auto parsed = krocore::serialization::JSONParse(result.out.c_str(), result.out.size());
        ASSERT_TRUE(parsed && parsed->type() == typeid(JSONObject)) << result.out;
        const JSONObject& object = boost::any_cast<const JSONObject&>(*parsed);
        ExpectField(object, "state", c.state);
        ExpectField(object, "reason", c.reason, true);
        // A held store cannot be read, so its name must be null; with readers let in, the name is
        // there and the reason is null.
        ExpectField(object, "name", c.reason ? nullptr : "Locked.kv2");
    }
}

// The plain line shows the newline as the four characters \x0a, in the folder and in the name, and
// so stays one line. The JSON must give the real newline back once parsed.
TEST_F(HubStatus, NamesWithControlCharactersStayOnTheirLine) {
    Make("Line\nbreak.kv2");
    const ProcessResult plain = RunHub(home, {"status", home.Hub().string()});
    const ProcessResult json = RunHub(home, {"status", home.Hub().string(), "--json"});
    EXPECT_EQ(plain.out,
              "Line\\x0abreak.kv2: to be recovered, \"Line\\x0abreak.kv2\", modified 2017-10-04T07:00:00Z\n");
    const auto parsed = krocore::serialization::JSONParse(json.out.c_str(), json.out.size());
    ASSERT_TRUE(parsed && parsed->type() == typeid(JSONObject)) << json.out;
    ExpectField(boost::any_cast<const JSONObject&>(*parsed), "folder", "Line\nbreak.kv2");
}

// Exit status 1 means the command was understood but failed; 2 means the arguments were wrong, and
// the usage is printed on standard error.
TEST_F(HubStatus, NoHubFolderIsAnErrorAndBadUsageIsStatusTwo) {
    const ProcessResult missing = RunHub(home, {"status", (home.Home() / "nowhere").string()});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_NE(missing.err.find("no hub folder at "), std::string::npos) << missing.err;
    // In order: a folder too many, an option status does not take, a missing project, an option
    // undo does not take, and two options that exclude each other. The test makes no folder "a",
    // so wrong arguments must be reported ahead of a missing folder.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"status", "a", "b"}, {"status", "--dry-run"}, {"verify"}, {"undo", "a", "--json"},
             {"undo", "a", "--was-beta", "--was-current"}}) {
        const ProcessResult result = RunHub(home, args);
        EXPECT_EQ(result.exitStatus, 2) << args[0] << " " << result.err;
        EXPECT_NE(result.err.find("usage: tandrels-hub"), std::string::npos);
    }
}

}  // namespace
