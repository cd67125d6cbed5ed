// Fixtures for the fault-injection tests: the original bytes of a project
// folder and their check afterwards, the states a project may end in, and a
// small tmpfs mounted over the hub. The tool's temporary HOME, the lock holder
// for SQLite databases and the fsck check come from tests/support.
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
#include "support/ToolHome.h"

namespace faults {

// Recover everything, without and with the data-model upgrade, then Enter.
extern const char* const kRecoverAll;
extern const char* const kRecoverAllAndUpgrade;

// What a project folder held before the tool ran.
struct ProjectRecord {
    std::string sync;
    std::optional<std::string> deleted;
    std::optional<std::string> version;
    testsupport::StoreState store;
};
ProjectRecord RecordProject(const std::filesystem::path& project);

// Every original byte of "sync.sqlite3", "deleted" and "version" is still
// there, under its own name or its "pre_recovery_" name.
void ExpectOriginalBytesKept(const std::filesystem::path& project, const ProjectRecord& before);

// How often a name carries a recovery mark.
int RecoveryMarks(const std::string& name);

// The states a project folder can be in once the tool is done with it.
enum class Outcome { ToBeRecovered, Recovered, SetAside };
const char* OutcomeName(Outcome outcome);
// Recovered when "production" moved; else set aside when the sync database
// was; else still to be recovered. Also checks what each state implies about
// the folder and the store, and that the original bytes are kept.
Outcome ExpectConsistentState(const std::filesystem::path& project, const ProjectRecord& before);

// A tmpfs of `bytes` mounted over `where` for the object's life. When the test
// failed while it was mounted, the contents are copied to `where` +
// ".at-failure" before it goes.
class TmpfsMount {
public:
    TmpfsMount(const std::filesystem::path& where, uint64_t bytes);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;
    bool Mounted() const { return mMounted; }
    // Mounts it again read-only; false (with Error()) when that fails.
    bool RemountReadOnly();
    const std::string& Error() const { return mError; }

private:
    std::filesystem::path mWhere;
    bool mMounted = false;
    bool mFailedBefore = false;
    std::string mError;
};

// Fills the file system that holds `dir` with the file `dir`/"filler" until
// exactly `freeBlocks` blocks are left; false when that cannot be done.
bool FillUpTo(const std::filesystem::path& dir, uint64_t freeBlocks, std::string& error);

}  // namespace faults
