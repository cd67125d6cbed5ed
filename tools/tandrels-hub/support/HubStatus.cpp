#include "HubStatus.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "krocore/filesupport/HubLock.h"
#include "krocore/filesupport/NativeEntry.h"
#include "krocore/process/StopRequest.h"
#include "projectfolder/FolderState.h"
#include "projectfolder/Interrupted.h"
#include "projectfolder/Layout.h"
#include "projectfolder/RecoveryMarks.h"
#include "ProjectStore.h"
#include "common/Texts.h"
#include "krocore/filesupport/CommonDirs.h"
#include "krocore/filesupport/Dir.h"

namespace fs = std::filesystem;

namespace hub {

namespace pf = projectfolder;
using krocore::filesupport::EntryKind;
using krocore::filesupport::KindOfEntry;

namespace {

// Set aside: the state the one classifier tells, in status's words, with the
// command that goes on from it.
void WordSetAside(const fs::path& projectDir, const StoreLook& look, bool recoveryRunning, FolderStatus& status) {
    std::vector<std::string>& why = status.reasons;
    const pf::FolderLook folder = pf::Classify(projectDir, look.repo, pf::CutShort::kFinished);
    const pf::InterruptedRun& run = folder.run;
    switch (folder.state) {
        case pf::FolderState::kStoreUnreadable:
            status.state = "set aside";
            why.push_back("whether production has the recovery commit cannot be told: " +
                          (look.repo ? folder.error : Join(look.problems, "; ")));
            break;
        case pf::FolderState::kMoveToFinish:
        case pf::FolderState::kSetAsideToGiveBack:
        case pf::FolderState::kStuck:
            if (recoveryRunning) {
                status.state = "recovery running";
                why.push_back("set aside without its recovery commit while a run of the tool works on this hub: it "
                              "may be this folder's recovery in progress; look again once the run has ended");
            } else if (folder.state == pf::FolderState::kMoveToFinish) {
                status.state = "interrupted";
                why.push_back("a run of the tool was cut short before it moved production to the recovery commit; "
                              "the next run finishes it");
            } else if (folder.state == pf::FolderState::kSetAsideToGiveBack) {
                status.state = "interrupted";
                why.push_back(std::string("a run of the tool was cut short with no commit it can finish; the next "
                                          "run gives ") + pf::kSync + " back and recovers it");
            } else {
                status.state = "stuck";
                why.push_back("set aside, but production has no recovery commit: every run skips it (no run of the "
                              "tool left it so); undo it to have it recovered");
            }
            break;
        case pf::FolderState::kBetaToRename:
        case pf::FolderState::kRecovered:
            if (pf::HasExtension(status.folder, pf::kBetaExtension)) {
                status.state = "beta, not yet renamed";
                const std::string renamed = pf::WithExtension(status.folder, pf::kCurrentExtension);
                const bool taken = folder.state != pf::FolderState::kBetaToRename;
                why.push_back("recovered, but not renamed to " + renamed +
                              (taken ? ", a name that is taken" : "; the next run renames it"));
            } else if (pf::HasExtension(status.folder, pf::kCurrentExtension) && pf::LooksUpgradedFromBeta(projectDir)) {
                status.state = "upgraded";
                why.push_back("already recovered; upgraded from a beta folder, or a current folder that had no "
                              "version file (undo asks which)");
            } else {
                status.state = "recovered";
                why.push_back("already recovered");
            }
            if (run.recovery.depth > 0)
                why.push_back(std::to_string(run.recovery.depth) + " commit(s) saved on production since the recovery");
            break;
        default:  // the states of a folder not set aside are worded by the caller
            break;
    }
    if (!run.foreignLock.empty())
        why.push_back(std::string("refs/heads/") + pf::kProductionBranch +
                      ".lock was not made by the tool: the next run leaves it alone");
    if (folder.state != pf::FolderState::kStoreUnreadable || look.repo)
        why.insert(why.end(), look.problems.begin(), look.problems.end());
}

void WriteString(rapidjson::Writer<rapidjson::StringBuffer>& writer, const std::string& text) {
    const std::string valid = ValidUTF8(text);
    writer.String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
}

std::string JsonLine(const FolderStatus& status) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("folder");
    WriteString(writer, status.folder);
    // A name that is not UTF-8 shows above with U+FFFD in its place, as
    // others may; its bytes tell it apart.
    if (ValidUTF8(status.folder) != status.folder) {
        static const char kHex[] = "0123456789abcdef";
        std::string hex;
        for (const unsigned char c : status.folder) {
            hex += kHex[c >> 4];
            hex += kHex[c & 15];
        }
        writer.Key("folder_bytes");
        WriteString(writer, hex);
    }
    writer.Key("state");
    WriteString(writer, status.state);
    writer.Key("name");
    status.name ? WriteString(writer, *status.name) : static_cast<void>(writer.Null());
    writer.Key("modified");
    status.modified ? WriteString(writer, IsoUtc(*status.modified)) : static_cast<void>(writer.Null());
    writer.Key("reason");
    status.reasons.empty() ? static_cast<void>(writer.Null()) : WriteString(writer, Join(status.reasons, "; "));
    writer.Key("leftovers");
    writer.StartArray();
    for (const std::string& leftover : status.leftovers) WriteString(writer, leftover);
    writer.EndArray();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string PlainLine(const FolderStatus& status) {
    std::string line = ConsoleText(status.folder) + ": " + status.state;
    if (status.name) line += ", \"" + ConsoleText(*status.name) + "\"";
    if (status.modified) line += ", modified " + IsoUtc(*status.modified);
    if (!status.reasons.empty()) line += " -- " + ConsoleText(Join(status.reasons, "; "));
    if (!status.leftovers.empty()) line += " (leftovers: " + ConsoleText(Join(status.leftovers, ", ")) + ")";
    return line;
}

}  // namespace

FolderStatus FolderStatusOf(const fs::path& projectDir, bool recoveryRunning) {
    FolderStatus status;
    status.folder = projectDir.filename().string();
    status.leftovers = pf::Leftovers(projectDir);
    const EntryKind aside = KindOfEntry(projectDir / pf::kSyncAside.aside);
    // The tool's own test for the sync database.
    const bool sync = pf::HasLiveSync(projectDir);
    const StoreLook look = LookAtStore(projectDir);
    status.name = look.name;
    status.modified = look.modified;
    std::vector<std::string>& why = status.reasons;

    // Cut short in a way the next run of the tool (or of salvage) finishes
    // before anything else.
    switch (pf::CutShortState(projectDir)) {
        case pf::FolderState::kHalfRenamed:
            status.state = "interrupted";
            for (const fs::path& name : pf::HalfRenamedAsideNames(projectDir))
                why.push_back(name.filename().u8string() +
                              " is a second name of its live file, which a rename cut short left; the next run of the "
                              "tool removes it");
            return status;
        case pf::FolderState::kSalvageToFinish:
            status.state = "interrupted";
            why.push_back("a salvage was cut short after it kept the damaged store aside; the next run of the tool "
                          "(or tandrels-hub salvage) puts the new store in place");
            return status;
        default: break;
    }
    if (aside == EntryKind::kNone) {
        if (!sync) {
            status.state = "not a project";
            why.push_back(std::string("no ") + pf::kSync);
        } else if (KindOfEntry(projectDir / pf::kRecoveryInfo) != EntryKind::kNone) {
            status.state = "recorded";
            why.push_back(std::string("an earlier run stopped before it set ") + pf::kSync +
                          " aside; the next run recovers it anew");
        } else {
            status.state = "to be recovered";
        }
        why.insert(why.end(), look.problems.begin(), look.problems.end());
        return status;
    }
    // Any entry of that name sets the folder aside, whatever its kind.
    if (aside != EntryKind::kRegular)
        why.push_back(std::string(pf::kSyncAside.aside) + " is " + KindName(aside) + ", not a set-aside database");
    if (sync) why.push_back(std::string(pf::kSync) + " is back beside " + pf::kSyncAside.aside);
    WordSetAside(projectDir, look, recoveryRunning, status);
    return status;
}

fs::path DefaultHubFolder() {
    return krocore::filesupport::commondirs::KROSharedDocumentsDir().NativePath() / pf::kHubFolderName;
}

bool PrintHubStatus(const fs::path& hubDir, bool json, std::ostream& out) {
    std::error_code ec;
    if (!fs::is_directory(hubDir, ec)) return false;
    const krocore::filesupport::Dir hub(hubDir);
    const bool running = krocore::filesupport::RunHoldsHub(hubDir);
    // The tool's own walk, so the order and the folders are the tool's.
    for (auto it = hub.BeginSubdirs(true, nullptr, boost::shared_ptr<krocore::filesupport::NameFilter>());
         it != hub.EndSubdirs(); ++it) {
        if (krocore::process::StopStatus() != 0) break;  // between folders: each line is whole
        const FolderStatus status = FolderStatusOf((*it).NativePath(), running);
        out << (json ? JsonLine(status) : PlainLine(status)) << "\n";
    }
    out.flush();
    return true;
}

}  // namespace hub
