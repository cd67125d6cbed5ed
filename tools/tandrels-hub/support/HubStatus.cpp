/*
 * Reports the state of the project folders of a hub, one line per folder, as JSON or plain text.
 * PrintHubStatus asks once whether a recovery run holds the hub, walks the sub-folders and passes
 * each to FolderStatusOf. That reads the folder's facts, has them classified, and gathers name,
 * time, leftovers and reasons in a FolderStatus, which JsonLine or PlainLine then turns into a
 * line. Problems with a single folder that the read reports become reasons in its line, so the
 * walk goes on.
 */
#include "HubStatus.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "krocore/filesupport/HubLock.h"
#include "krocore/filesupport/NativeEntry.h"
#include "krocore/process/StopRequest.h"
#include "projectfolder/FolderState.h"
#include "projectfolder/StoredSession.h"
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

// The name and time of HEAD's commit, for a folder whose session the
// classifier did not need (set aside ones).
void ReadHeadSession(const krostorage::git::RepoPtr& repo, FolderStatus& status) {
    // Each early return leaves the status as it was: name and time are extras here, and failing to
    // read them is not reported as a reason.
    if (!repo || !repo->ptr) return;
    git_oid head;
    if (git_reference_name_to_id(&head, repo->ptr, "HEAD") != 0) return;
    const krocore::Result<pf::CommitSession> read = pf::ReadCommitSession(repo, head, "HEAD");
    if (!read) return;
    const krocore::UTF8String whole = read->properties.name.ToUTF8String();  // a zero byte included
    status.name = std::string(whole.data(), whole.size());
    status.modified = read->time;
}

void WriteString(rapidjson::Writer<rapidjson::StringBuffer>& writer, const std::string& text) {
    // The writer copies bytes without checking them by default, so text that is not UTF-8 would
    // make the whole line invalid JSON.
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
        // The bytes are taken as unsigned, since a negative char would index outside kHex. Byte
        // 0xE9 gives 14 and 9, so "e9".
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
    // The cast gives both branches the type void, as WriteString returns nothing while Null
    // returns a bool.
    status.name ? WriteString(writer, *status.name) : static_cast<void>(writer.Null());
    writer.Key("modified");
    status.modified ? WriteString(writer, IsoUtc(*status.modified)) : static_cast<void>(writer.Null());
    writer.Key("reason");
    // Reasons are joined into one string, or null when there are none; leftovers stay an array,
    // which may be empty.
    status.reasons.empty() ? static_cast<void>(writer.Null()) : WriteString(writer, Join(status.reasons, "; "));
    writer.Key("leftovers");
    writer.StartArray();
    for (const std::string& leftover : status.leftovers) WriteString(writer, leftover);
    writer.EndArray();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string PlainLine(const FolderStatus& status) {
    // Parts without a value are left out instead of shown as null, so a folder with nothing but a
    // state reads "Project-00001.kv2: stuck".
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
    // A path that ends in a separator has an empty filename, so projectDir has to come without
    // one.
    status.folder = projectDir.filename().string();
    status.leftovers = pf::Leftovers(projectDir);
    const pf::FolderRead read = pf::ReadFolder(projectDir, pf::StoreAccess::kReadOnly);
    const pf::FolderFacts& facts = read.facts;
    const pf::FolderState state = pf::Classify(facts);
    // An alias: what is pushed to `why` lands in the status, and the lines show the reasons in the
    // order pushed.
    std::vector<std::string>& why = status.reasons;
    // The session has two layers, and both must hold a value before it is used. If either is
    // empty, the name and time are looked for at HEAD instead.
    if (facts.session && *facts.session) {
        const pf::Session& session = **facts.session;
        const krocore::UTF8String whole = session.properties.name.ToUTF8String();  // a zero byte included
        status.name = std::string(whole.data(), whole.size());
        status.modified = session.time;
    } else if (read.repo) {
        ReadHeadSession(read.repo, status);
    } else if (facts.gitFolder && facts.store == pf::StoreLook::kNotLooked) {
        // Not a project for the tool, but its store may still tell its name.
        krostorage::git::RepoPtr repo;
        std::string ignored;
        // A failed open is passed over: its text goes to `ignored`, and the folder is shown
        // without name and time.
        if (krostorage::git::OpenRepositoryReadOnly(krocore::filesupport::Dir(projectDir / pf::kGit),
                                                    kLookBusyMilliseconds, repo, ignored) ==
            krostorage::git::ReadOnlyOpen::kOpened)
            ReadHeadSession(repo, status);
    }
    // Any entry of that name sets the folder aside, whatever its kind.
    if (facts.syncAside != EntryKind::kNone && facts.syncAside != EntryKind::kRegular)
        why.push_back(std::string(pf::kSyncAside.aside) + " is " + KindName(facts.syncAside) +
                      ", not a set-aside database");
    // A folder set aside without its commit while a run holds the hub may be
    // the one it is working on.
    const bool mayBeRunning = state == pf::FolderState::kMoveToFinish ||
                              state == pf::FolderState::kSetAsideToGiveBack || state == pf::FolderState::kStuck;
    // This replaces the classifier's words for those three states only; folders in other states
    // keep theirs while a run is on.
    if (recoveryRunning && mayBeRunning) {
        status.state = "recovery running";
        why.push_back("set aside without its recovery commit while a run of the tool works on this hub: it may be "
                      "this folder's recovery in progress; look again once the run has ended");
    } else {
        const pf::StateWords words = pf::Word(state, facts);
        status.state = words.state;
        if (!words.why.empty()) why.push_back(words.why);
    }
    // Both the set-aside entry and a live database are there, which is worth telling in addition
    // to the state.
    if (facts.syncAside != EntryKind::kNone && facts.liveSync)
        why.push_back(std::string(pf::kSync) + " is back beside " + pf::kSyncAside.aside);
    // At depth 0 no commit has followed the recovery, so there is nothing to add; depth 3 reads "3
    // commit(s) saved on production since the recovery".
    if (state == pf::FolderState::kRecovered && facts.recoveryCommit.depth > 0)
        why.push_back(std::to_string(facts.recoveryCommit.depth) + " commit(s) saved on production since the recovery");
    // Only this verdict adds a reason; any other is passed over here.
    if (pf::JudgeLock(facts) == pf::LockVerdict::kNotOurs)
        why.push_back(std::string("refs/heads/") + pf::kProductionBranch +
                      ".lock was not made by the tool: the next run leaves it alone");
    // The tool shows the last-modified time in local time, which it cannot
    // make for a time before 1970.
    if (status.modified && *status.modified < 0 && pf::GoesOnWith(state) == std::string("the recovery tool"))
        why.push_back("last modified before 1970, which the tool cannot show");
    return status;
}

fs::path DefaultHubFolder() {
    // This only puts the path together; PrintHubStatus checks whether the folder it is given is
    // there.
    return krocore::filesupport::commondirs::KROSharedDocumentsDir().NativePath() / pf::kHubFolderName;
}

bool PrintHubStatus(const fs::path& hubDir, bool json, std::ostream& out) {
    std::error_code ec;
    // With the error code the test does not throw: a path that cannot be examined counts as no
    // folder, and nothing has been printed yet.
    if (!fs::is_directory(hubDir, ec)) return false;
    const krocore::filesupport::Dir hub(hubDir);
    // Asked once before the walk, so the lines all rest on the same answer, even if a run starts
    // or ends meanwhile.
    const bool running = krocore::filesupport::RunHoldsHub(hubDir);
    // The tool's own walk, so the order and the folders are the tool's.
    for (auto it = hub.BeginSubdirs(true, nullptr, boost::shared_ptr<krocore::filesupport::NameFilter>());
         it != hub.EndSubdirs(); ++it) {
        if (krocore::process::StopStatus() != 0) break;  // between folders: each line is whole
        const FolderStatus status = FolderStatusOf((*it).NativePath(), running);
        out << (json ? JsonLine(status) : PlainLine(status)) << "\n";
    }
    out.flush();
    // A requested stop ends here too, so true means that hubDir was a folder, not that each
    // sub-folder got its line.
    return true;
}

}  // namespace hub
