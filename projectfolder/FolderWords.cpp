// Each state in status's words: what it is, and what the next run of the
// tool does with it (or which command goes on).
#include "projectfolder/FolderState.h"
#include "projectfolder/Layout.h"

namespace projectfolder {

namespace {

std::string First(const std::vector<std::string>& lines) { return lines.empty() ? std::string() : lines.front(); }

std::string CurrentName(const FolderFacts& facts) { return WithExtension(facts.folderName, kCurrentExtension); }

// A recovered ".kv2" folder was a beta folder: the recovery's record says so,
// or, for a recovery that left no record, its backup is empty.
std::string UpgradedWords(const FolderFacts& facts) {
    if (!HasExtension(facts.folderName, kCurrentExtension)) return std::string();
    const std::optional<std::string> before = RecordedFolderName(facts.dir);
    if (before) return IsBetaFolderName(*before) ? "already recovered; upgraded from the beta folder " + *before : "";
    if (!LooksUpgradedFromBeta(facts.dir)) return std::string();
    return "already recovered; upgraded from a beta folder, or a current folder that had no version file (undo asks "
           "which)";
}

}  // namespace

StateWords Word(FolderState state, const FolderFacts& facts) {
    switch (state) {
        case FolderState::kNotAProject:
            if (facts.liveSync) return {"not a project", "no git folder"};
            return {"not a project", std::string("no ") + kSync + (facts.gitFolder ? "" : "; no git folder")};
        case FolderState::kToBeRecovered: return {"to be recovered", ""};
        case FolderState::kUndone: return {"to be recovered", "given back by undo; the next run recovers it anew"};
        case FolderState::kRecorded:
            return {"recorded", std::string("an earlier run stopped before it set ") + kSync +
                                    " aside; the next run recovers it anew"};
        case FolderState::kStoreUnfinished:
            return {"to be recovered",
                    "store has an interrupted write that its next writer rolls back: " + First(facts.storeProblems)};
        case FolderState::kHalfRenamed: {
            std::string why;
            for (const std::filesystem::path& name : facts.halfRenamed)
                why += (why.empty() ? "" : "; ") + name.filename().u8string() +
                       " is a second name of its live file, which a rename cut short left; the next run of the tool "
                       "removes it";
            return {"interrupted", why};
        }
        case FolderState::kSalvageToFinish:
            return {"interrupted", "a salvage was cut short after it kept the damaged store aside; the next run of the "
                                   "tool (or tandrels-hub salvage) puts the new store in place"};
        case FolderState::kMoveToFinish:
            return {"interrupted", std::string("a run of the tool was cut short before it moved ") + kProductionBranch +
                                       " to the recovery commit; the next run finishes it"};
        case FolderState::kSetAsideToGiveBack:
            return {"interrupted", std::string("a run of the tool was cut short with no commit it can finish; the next "
                                               "run gives ") +
                                       kSync + " back and recovers it"};
        case FolderState::kBetaToRename:
            // File systems take names of at most 255 bytes (UTF-16 units on Windows).
            if (CurrentName(facts).size() > 255 && facts.folderName.size() <= 255)
                return {"beta, not yet renamed", "recovered, but its name " + CurrentName(facts) +
                                                     " would be longer than a file system allows (" +
                                                     std::to_string(CurrentName(facts).size()) + " bytes)"};
            return {"beta, not yet renamed", "recovered, but not renamed to " + CurrentName(facts) +
                                                 "; the next run renames it"};
        case FolderState::kBetaNameTaken:
            return {"beta, not yet renamed",
                    "recovered, but not renamed to " + CurrentName(facts) + ", a name that is taken"};
        case FolderState::kRecovered: {
            const std::string upgraded = UpgradedWords(facts);
            if (!upgraded.empty()) return {"upgraded", upgraded};
            return {"recovered", "already recovered"};
        }
        case FolderState::kStoreDamaged:
            return {"damaged", "store is damaged: " + Why(facts) +
                                   "; the next run leaves it as it is: tandrels-hub salvage rebuilds it"};
        case FolderState::kStoreHeld:
            return {"held", "store is held by another program: " + First(facts.storeProblems) +
                                "; close the editing applications, and the next run recovers it"};
        case FolderState::kStoreReadOnly:
            return {"read-only", Why(facts) + "; the tool recovers it once it may write there"};
        case FolderState::kNotDecoded:
            return {"unreadable",
                    Why(facts) + "; the next run leaves it as it is: tandrels-hub verify tells more"};
        case FolderState::kRefused:
            return {"refused", Why(facts) + "; the next run leaves it as it is"};
        case FolderState::kStoreUnreadable:
            return {"set aside", std::string("whether ") + kProductionBranch +
                                     " has the recovery commit cannot be told: " +
                                     (Why(facts).empty() ? std::string("the store cannot be opened") : Why(facts)) +
                                     "; tandrels-hub salvage rebuilds a damaged store"};
        case FolderState::kStuck:
            return {"stuck", std::string("set aside, but ") + kProductionBranch +
                                 " has no recovery commit: every run skips it (no run of the tool left it so); undo it "
                                 "to have it recovered"};
    }
    return {"", ""};
}

}  // namespace projectfolder
