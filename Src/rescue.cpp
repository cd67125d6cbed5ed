// The recovery of one project folder: read, classify, ask, plan, apply, report.
#include "rescue.h"

#include <exception>
#include <string>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/make_shared.hpp>

#include "console.h"
#include "krocore/filesupport/NativeEntry.h"
#include "krostorage/GitReport.h"
#include "localtime.h"
#include "projectfolder/FolderPlan.h"
#include "projectfolder/FolderState.h"
#include "projectfolder/Layout.h"
#include "projectfolder/Planners.h"
#include "projectfolder/RecoveryMarks.h"
#include "report.h"
#include "stamping.h"
#include "versionFile.h"

namespace tandrels {

namespace fs = std::filesystem;
namespace pf = projectfolder;
using boost::posix_time::ptime;
using krocore::UTF16String;
using krocore::filesupport::Dir;
using krocore::utility::AsciiToUTF16;
using pf::FolderState;

const UTF16String kSyncFilename = AsciiToUTF16(pf::kSyncAside.live);
const UTF16String kPreRecoverySyncFilename = AsciiToUTF16(pf::kSyncAside.aside);
const UTF16String kDeletedFilename = AsciiToUTF16(pf::kDeletedAside.live);
const UTF16String kPreRecoveryDeletedFilename = AsciiToUTF16(pf::kDeletedAside.aside);
const UTF16String kVersionFilename = AsciiToUTF16(pf::kVersionBackup.live);
const UTF16String kPreRecoveryVersionFilename = AsciiToUTF16(pf::kVersionBackup.aside);
const UTF16String kRecoveryInfoFilename = AsciiToUTF16(pf::kRecoveryInfo);

namespace {

ptime FromUnixSeconds(int64_t seconds) {
    return ptime(boost::gregorian::date(1970, 1, 1)) + boost::posix_time::seconds(static_cast<long>(seconds));
}

// The name the project had, read before the folder may be renamed.
std::string ProjectName(const pf::FolderFacts& facts) {
    std::string name = pf::RecoveredProjectName(facts.dir);
    return name.empty() ? facts.folderName : name;
}

bool IsRecoverable(FolderState state) {
    return state == FolderState::kToBeRecovered || state == FolderState::kRecorded || state == FolderState::kUndone;
}

// A state whose finishing plan brings the folder to one the tool goes on
// from (recovered, or to be recovered afresh).
bool IsToFinish(FolderState state) {
    switch (state) {
        case FolderState::kHalfRenamed:
        case FolderState::kSalvageToFinish:
        case FolderState::kMoveToFinish:
        case FolderState::kSetAsideToGiveBack:
        case FolderState::kBetaToRename: return true;
        default: return false;
    }
}

// The recovery commit, written into the store before planning: it only adds
// objects, harmless when the plan is never applied. False, with its line,
// when the store cannot take it: the project is left for the next run.
bool WriteRecoveryCommit(const pf::FolderRead& read, const pf::Session& session, const ptime& recoveryTime,
                         const ptime& lastModified, git_oid& commit) {
    SessionSource source;
    source.production = session.production;
    source.commit = boost::make_shared<krostorage::git::Wrap<git_commit>>();
    PreparedSession prepared;
    if (git_commit_lookup(&source.commit->ptr, read.repo->ptr, &session.commit) == 0 &&
        PrepareTandrelInfo(read.repo, session.properties, recoveryTime, lastModified, source, prepared)) {
        commit = *git_commit_id(prepared.commit->ptr);
        return true;
    }
    ReportCommitRefused(Dir(read.facts.dir), krostorage::git::LastErrorText());
    return false;
}

WalkOn Recover(const RescueOptions& options, pf::FolderRead& read, const Dir& projectFolder,
               const std::string& versionText) {
    const pf::Session& session = **read.facts.session;
    const krocore::UTF8String recordedName = session.properties.name.ToUTF8String();  // every byte, a zero included
    const std::string name(recordedName.data(), recordedName.size());
    const ptime lastModified = FromUnixSeconds(session.time);
    if (options.askEachProject) {
        const int answer =
            Ask({"", "Would you like to recover ", "    '" + ConsoleText(name) + "'",
                 "    (modified " + StreamText(ToLocalTime(lastModified)) + ") as a new, recovered Tandrel?"},
                "Recover? (Yes/No/Quit): ");
        if (answer != 1) return static_cast<WalkOn>(answer);
    }
    pf::RecoveryInput input;
    input.versionText = versionText;
    input.rewriteVersion = options.upgradeDataModel;
    const ptime recoveryTime = CurrentUTCSeconds();
    input.infoText = RecoveryInfoText(session.properties.name, read.facts.folderName, recoveryTime, lastModified);
    if (options.dryRun) {
        ReportWouldRecover(name);
        ReportPlan(pf::PlanRecovery(read.facts, input));
        return WalkOn::kRecovered;
    }
    ReportRecovering(name);
    // The answer may have taken a while: the folder must still be the one read.
    if (krocore::filesupport::IdentityOf(read.facts.dir) != read.facts.identity) {
        ReportReplaced(projectFolder);
        return WalkOn::kNext;
    }
    if (!WriteRecoveryCommit(read, session, recoveryTime, lastModified, input.commit)) return WalkOn::kNext;
    const pf::Plan plan = pf::PlanRecovery(read.facts, input);
    // The repository must be closed before its folder can be renamed.
    read.repo.reset();
    return ReportApplied(projectFolder, plan, pf::ApplyPlan(plan, nullptr, nullptr));
}

// Removes what killed runs of the tool left that nothing waits on.
void RemoveLeftovers(const pf::FolderRead& read, FolderState state, const std::string& versionText) {
    pf::ApplyPlan(pf::PlanFinish(read.facts, state, versionText), nullptr, nullptr);
}

WalkOn Rescue(const RescueOptions& options, const Dir& projectFolder) {
    const fs::path dir = projectFolder.NativePath();
    const pf::StoreAccess access = options.dryRun ? pf::StoreAccess::kReadOnly : pf::StoreAccess::kForWriting;
    const std::string versionText = CurrentVersionText();
    // A folder a cut-short run left is finished first, then read again: at
    // most a cut-short rename, a swap, then a move or a give-back.
    for (int round = 0; round < 4; ++round) {
        pf::FolderRead read = pf::ReadFolder(dir, access);
        const FolderState state = pf::Classify(read.facts);
        if (IsRecoverable(state)) {
            if (!options.dryRun) RemoveLeftovers(read, state, versionText);
            return Recover(options, read, projectFolder, versionText);
        }
        if (!IsToFinish(state)) {
            ReportLeftAsItIs(projectFolder, state, read.facts);
            if (!options.dryRun) RemoveLeftovers(read, state, versionText);
            return WalkOn::kNext;
        }
        const pf::Plan plan = pf::PlanFinish(read.facts, state, versionText);
        // A lock that may be another program's is left alone, and said so.
        ReportForeignLock(projectFolder, read.facts);
        const std::string name = ProjectName(read.facts);
        if (options.dryRun) {
            ReportWouldFinish(projectFolder);
            ReportPlan(plan);
            return WalkOn::kNext;
        }
        read.repo.reset();  // a rename of the folder needs it closed
        const pf::Applied applied = pf::ApplyPlan(plan, nullptr, nullptr);
        if (applied.failure) {
            // A move someone took the lock for or moved the branch past gave
            // the sync state back: the project is recovered afresh.
            if (state == FolderState::kMoveToFinish && applied.compensated) continue;
            const WalkOn on = ReportApplied(projectFolder, plan, applied);
            // A beta folder that still cannot take its new name was counted
            // when it was recovered.
            return state == FolderState::kBetaToRename && on == WalkOn::kRecovered ? WalkOn::kNext : on;
        }
        if (state == FolderState::kMoveToFinish || state == FolderState::kBetaToRename) {
            ReportFinished(name);
            return WalkOn::kRecovered;
        }
        if (state == FolderState::kSalvageToFinish) ReportSalvageFinished(projectFolder);
    }
    return WalkOn::kNext;
}

}  // namespace

int RescueTandrel(const RescueOptions& options, const Dir& projectFolder) {
    try {
        return static_cast<int>(Rescue(options, projectFolder));
    } catch (const std::exception& e) {
        ReportException(projectFolder, e.what());
        return 0;
    }
}

int RescueTandrel(bool askEachProject, bool upgradeDataModel, const Dir& projectFolder) {
    RescueOptions options;
    options.askEachProject = askEachProject;
    options.upgradeDataModel = upgradeDataModel;
    return RescueTandrel(options, projectFolder);
}

}  // namespace tandrels
