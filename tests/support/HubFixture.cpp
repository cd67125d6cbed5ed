/*
 * Builds and inspects test projects by running the hub binary and git as child processes, so a
 * test sees what the tools themselves report. The store's state comes from the JSON that the show
 * command prints: it is parsed once, and typed member readers turn it into a StoreState. Some
 * helpers report failure through gtest and others through a return value, so a caller picks by
 * whether a failure is fatal to its test. The folder snapshot reads the disk directly and runs no
 * tool.
 */
#include "support/HubFixture.h"

#include <gtest/gtest.h>

#include "krocore/filesupport/HubLock.h"
#include "krocore/serialization/JSON.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using krocore::serialization::JSONLiteral;
using krocore::serialization::JSONObject;

namespace testsupport {

const char* const kOct4 = "1507100400";
const char* const kCurrentVersionText = "{\"dataModel\":\"2.0.1\",\"suiteClient\":\"2018\"}";

fs::path ObjectDatabase(const fs::path& projectDir) { return projectDir / "git" / "odb.sqlite3"; }

// ASSERT_EQ returns from this function only, so a caller's test body goes on after a failed make
// unless it checks for a fatal failure itself.
void MakeProject(const fs::path& projectDir, const std::vector<std::string>& args) {
    std::vector<std::string> argv{HubBinary(), "make", projectDir.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProcessResult result = RunProcess(argv);
    ASSERT_EQ(result.exitStatus, 0) << "tandrels-hub make failed: " << result.err;
}

namespace {

// Null stands both for an absent key and for a key that holds no value. The pointer refers into
// `object`, so it must not outlive it.
const boost::any* Member(const JSONObject& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() || !it->second ? nullptr : it->second.get();
}

// An absent member and one of another type both read as an empty string; `found` tells these from
// a member that is present but empty.
std::string StringMember(const JSONObject& object, const char* key, bool* found = nullptr) {
    const boost::any* value = Member(object, key);
    if (found) *found = value && value->type() == typeid(krocore::UTF8String);
    if (!value || value->type() != typeid(krocore::UTF8String)) return std::string();
    const auto& text = boost::any_cast<const krocore::UTF8String&>(*value);
    return std::string(text.data(), text.size());
}

// A number arrives as a JSONLiteral holding its source text and is converted here. Anything that
// is not a literal, a quoted "12" for example, gives 0.
int64_t NumberMember(const JSONObject& object, const char* key) {
    const boost::any* value = Member(object, key);
    if (!value || value->type() != typeid(JSONLiteral)) return 0;
    return std::stoll(std::string(boost::any_cast<const JSONLiteral&>(*value).text.c_str()));
}

}  // namespace

bool TryShowStore(const fs::path& projectDir, StoreState& state, std::string& error) {
    const ProcessResult result = RunProcess({HubBinary(), "show", projectDir.string()});
    if (result.exitStatus != 0) {
        error = "tandrels-hub show failed: " + result.err.substr(0, 400);
        return false;
    }
    const auto parsed = krocore::serialization::JSONParse(result.out.c_str(), result.out.size());
    if (!parsed || parsed->type() != typeid(JSONObject)) {
        error = "tandrels-hub show printed no object: " + result.out.substr(0, 400);
        return false;
    }
    const JSONObject& object = boost::any_cast<const JSONObject&>(*parsed);
    // Filled in a local first, so `state` is left as it was on each path that returns false.
    StoreState read;
    read.head = StringMember(object, "head");
    read.production = StringMember(object, "production");
    read.message = StringMember(object, "message");
    read.time = NumberMember(object, "time");
    read.parents = static_cast<int>(NumberMember(object, "parents"));
    read.parent = StringMember(object, "parent");
    read.properties = StringMember(object, "properties");
    state = read;
    return true;
}

StoreState ShowStore(const fs::path& projectDir) {
    StoreState state;
    std::string error;
    EXPECT_TRUE(TryShowStore(projectDir, state, error)) << projectDir << ": " << error;
    return state;
}

// Text that is not a JSON object is treated like an absent member: empty result, `found` false.
std::string PropertyString(const std::string& propertiesText, const char* key, bool* found) {
    const auto parsed = krocore::serialization::JSONParse(propertiesText.c_str(), propertiesText.size());
    if (!parsed || parsed->type() != typeid(JSONObject)) {
        if (found) *found = false;
        return std::string();
    }
    return StringMember(boost::any_cast<const JSONObject&>(*parsed), key, found);
}

ProcessResult RunGit(const fs::path& gitDir, const std::vector<std::string>& args) {
    std::vector<std::string> argv{GitProgram(), "--git-dir=" + gitDir.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv);
}

bool ExpectFsck(const fs::path& projectDir, const fs::path& outDir) {
    const ProcessResult exported = RunProcess({HubBinary(), "export-git", projectDir.string(), outDir.string()});
    EXPECT_EQ(exported.exitStatus, 0) << projectDir << ": export-git failed: " << exported.err;
    // EXPECT_EQ does not stop the function, so this return keeps git from running on a repository
    // that was not fully exported.
    if (exported.exitStatus != 0) return false;
    const ProcessResult fsck = RunGit(outDir, {"fsck", "--strict"});
    EXPECT_EQ(fsck.exitStatus, 0) << projectDir << ": git fsck --strict: " << fsck.out << fsck.err;
    return fsck.exitStatus == 0;
}

std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string relative = fs::relative(entry.path(), dir).string();
        // Links and special files are recorded as what they are, never opened.
        const fs::file_status status = entry.symlink_status();
        // The hub's lock file is the tool's, made by its first run and kept.
        if (entry.path().filename() == krocore::filesupport::kHubLockFileName && fs::is_regular_file(status)) continue;
        // Links are tested first and the iterator does not descend into linked folders, so nothing
        // outside `dir` is read. The trailing "/" makes an empty folder "a" differ from an empty
        // file "a", which both map to an empty string.
        if (fs::is_symlink(status))
            entries[relative] = "link to " + fs::read_symlink(entry.path()).string();
        else if (fs::is_directory(status))
            entries[relative + "/"] = std::string();
        else if (fs::is_regular_file(status))
            entries[relative] = ReadFileBytes(entry.path());
        else
            entries[relative] = "special file";
    }
    return entries;
}

}  // namespace testsupport
