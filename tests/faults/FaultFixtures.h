// Fixtures for the fault-injection tests: the tool run in a temporary HOME,
// the original bytes of a project folder and their check afterwards, the
// states a project may end in, and a small tmpfs mounted over the hub. The
// lock holder for SQLite databases comes from tests/support.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "support/ConsoleTexts.h"
#include "support/HubFixture.h"
#include "support/LockHolder.h"
#include "support/TestSupport.h"

namespace faults {

namespace fs = std::filesystem;

using testsupport::Exists;
using testsupport::kCurrentVersionText;
using testsupport::kOct4;
using testsupport::ObjectDatabase;

// Recover everything, without and with the data-model upgrade, then Enter.
extern const char* const kRecoverAll;
extern const char* const kRecoverAllAndUpgrade;

// A temporary HOME whose documents folder holds the hub folder.
class ToolHome {
public:
    ToolHome();
    const fs::path& Home() const { return mHome.Path(); }
    const fs::path& Hub() const { return mHub; }
    // HOME set, XDG_DOCUMENTS_DIR unset, TZ=UTC.
    std::map<std::string, std::string> Environment() const;
    // Runs the tool to its end; expects status 0 and no sanitizer report.
    testsupport::ProcessResult Run(const std::string& answers) const;

private:
    testsupport::TempDir mHome;
    fs::path mHub;
};

using testsupport::AfterBanner;
using testsupport::kQuestions;
using testsupport::Summary;
void ExpectNoSanitizerReport(const std::string& err);

// What a project folder held before the tool ran.
struct ProjectRecord {
    std::string sync;
    std::optional<std::string> deleted;
    std::optional<std::string> version;
    testsupport::StoreState store;
};
ProjectRecord RecordProject(const fs::path& project);

// Every original byte of "sync.sqlite3", "deleted" and "version" is still
// there, under its own name or its "pre_recovery_" name.
void ExpectOriginalBytesKept(const fs::path& project, const ProjectRecord& before);

// How often a name carries a recovery mark.
int RecoveryMarks(const std::string& name);

// The states a project folder can be in once the tool is done with it.
enum class Outcome { ToBeRecovered, Recovered, SetAside };
const char* OutcomeName(Outcome outcome);
// Recovered when "production" moved; else set aside when the sync database
// was; else still to be recovered. Also checks what each state implies about
// the folder and the store, and that the original bytes are kept.
Outcome ExpectConsistentState(const fs::path& project, const ProjectRecord& before);

// Exports the store and runs git fsck --strict on it.
void ExpectFsck(const fs::path& project, const fs::path& exportDir);

// A tmpfs of `bytes` mounted over `where` for the object's life. When the test
// failed while it was mounted, the contents are copied to `where` +
// ".at-failure" before it goes.
class TmpfsMount {
public:
    TmpfsMount(const fs::path& where, uint64_t bytes);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;
    bool Mounted() const { return mMounted; }
    const std::string& Error() const { return mError; }

private:
    fs::path mWhere;
    bool mMounted = false;
    bool mFailedBefore = false;
    std::string mError;
};

// Fills the file system that holds `dir` with the file `dir`/"filler" until
// exactly `freeBlocks` blocks are left; false when that cannot be done.
bool FillUpTo(const fs::path& dir, uint64_t freeBlocks, std::string& error);

using testsupport::SQLiteLockHolder;

}  // namespace faults
