#include "projectfolder/FolderPlan.h"

#include <cerrno>
#include <utility>


#include "krocore/filesupport/NativeEntry.h"
#include "krocore/utility/ImmutableString.h"
#include "krostorage/GitReport.h"

namespace fs = std::filesystem;

namespace projectfolder {

using krocore::filesupport::EntryKind;
using krocore::filesupport::KindOfEntry;

Applied ApplyPlan(const Plan& plan, const std::function<void(const Step&)>& announce,
                  const std::function<bool()>& stopAsked) {
    Applied applied;
    for (const Step& step : plan.Steps()) {
        if (stopAsked && stopAsked()) {
            applied.stopped = true;
            return applied;
        }
        if (announce) announce(step);
        if (std::optional<std::string> cause = step.apply()) {
            applied.failure = Failure{step.text, std::move(*cause)};
            return applied;
        }
        ++applied.done;
    }
    return applied;
}

Step RenameStep(std::string text, fs::path from, fs::path to) {
    return {std::move(text), [from, to]() -> std::optional<std::string> {
                if (krocore::filesupport::IsSameEntry(from, to)) {
                    // A rename by link and unlink, cut short between the two.
                    const int rc = krocore::filesupport::RemoveEntry(from);
                    if (rc != 0) return from.filename().u8string() + ": " + krocore::filesupport::ErrorText(rc);
                } else if (const int rc = krocore::filesupport::RenameNoReplace(from, to)) {
                    return from.filename().u8string() + " to " + to.filename().u8string() + ": " +
                           krocore::filesupport::ErrorText(rc);
                }
                krocore::filesupport::SyncFolder(to.parent_path());
                if (from.parent_path() != to.parent_path()) krocore::filesupport::SyncFolder(from.parent_path());
                return std::nullopt;
            }};
}

krostorage::git::RepoPtr OpenRefs(const fs::path& gitFolder, std::string& error) {
    return krostorage::git::OpenRefsOnly(gitFolder, error);
}

namespace {

// One move of `branch` in the refs of `gitFolder`: `start` prepares it (or
// takes over the one an earlier run left), then it is committed. The cause
// when either fails; with `keepOnFailure` what the move holds then stays.
std::optional<std::string> MoveBranch(
    const fs::path& gitFolder, const std::string& branch, bool keepOnFailure,
    const std::function<bool(krostorage::git::PendingBranchMove&, const krostorage::git::RepoPtr&,
                             const krocore::utility::ImmutableString&)>& start) {
    std::string error;
    const krostorage::git::RepoPtr refs = OpenRefs(gitFolder, error);
    if (!refs) return error;
    krostorage::git::PendingBranchMove move;
    const auto name = krocore::utility::ImmutableString::CreateDynamic(branch.data(), branch.size());
    if (start(move, refs, name) && move.Commit()) return std::nullopt;
    if (keepOnFailure) move.Keep();
    return move.Failure();
}

}  // namespace

Step MoveBranchStep(std::string text, fs::path gitFolder, std::string branch, krostorage::git::BranchValue expected,
                    git_oid target) {
    return {std::move(text), [gitFolder, branch, expected, target]() {
                return MoveBranch(gitFolder, branch, false, [&](auto& move, const auto& refs, const auto& name) {
                    return move.Prepare(refs, name, target, expected);
                });
            }};
}

Step FinishBranchMoveStep(std::string text, fs::path gitFolder, std::string branch, fs::path left,
                          krostorage::git::BranchValue expected) {
    return {std::move(text), [gitFolder, branch, left, expected]() {
                // Dropped, the move would remove what the earlier run left:
                // that stays for a person to look at.
                return MoveBranch(gitFolder, branch, true, [&](auto& move, const auto& refs, const auto& name) {
                    return move.Resume(refs, name, left, expected);
                });
            }};
}

Step RemoveStep(std::string text, fs::path entry) {
    return {std::move(text), [entry]() -> std::optional<std::string> {
                if (KindOfEntry(entry) == EntryKind::kNone) return std::nullopt;
                if (const int rc = krocore::filesupport::RemoveEntry(entry))
                    return entry.filename().u8string() + ": " + krocore::filesupport::ErrorText(rc);
                krocore::filesupport::SyncFolder(entry.parent_path());
                return std::nullopt;
            }};
}

}  // namespace projectfolder
