/*
 * Writes the recovery's console lines about a project: why it was left alone, what a dry run would
 * do and how an applied plan ended. ReportLeftAsItIs picks its words from the folder's state, and
 * ReportApplied from the step that failed and the meaning given to that failure. Refusals with a
 * cause share the form of WriteNotRecovered. ReportApplied also steers the caller, as its result
 * says whether the walk goes on.
 */
#include "report.h"

#include "console.h"
#include "projectfolder/Layout.h"

namespace tandrels {

namespace fs = std::filesystem;
namespace pf = projectfolder;
using krocore::filesupport::Dir;

namespace {

std::string Folder(const Dir& projectFolder) { return projectFolder.FullPathMultiByte(); }

const char kCloseTheApplications[] =
    "close Framewright, Glowsmith, Logbinder and Castpress, then run the tool again";

// The step writes the version file or its backup.
bool WritesTheVersion(const pf::Step& step) {
    // Stays null for a step of any other kind, which then counts as not writing the version.
    const fs::path* file = nullptr;
    if (const auto* write = std::get_if<pf::WriteWhole>(&step.action)) file = &write->file;
    if (const auto* copy = std::get_if<pf::CopyNoReplace>(&step.action)) file = &copy->to;
    if (!file) return false;
    // Only the last part of the path is compared, so the folder the file lies in plays no role.
    const std::string name = file->filename().u8string();
    return name == pf::kVersionBackup.live || name == pf::kVersionBackup.aside;
}

}  // namespace

void WriteNotRecovered(const Dir& projectFolder, const std::string& cause) {
    // The folder ends the line, so paths inside it are shown from there.
    const std::string folder = Folder(projectFolder);
    std::string shown = cause;
    // With the folder "/d/A", the cause "cannot open /d/A/db/x" is shown as "cannot open db/x".
    // Both separators are tried, as a cause may use either. The search goes on at `at` and not
    // behind it, because the erase has moved the following text there; each round shortens the
    // string, so the loop ends.
    for (const std::string& prefix : {folder + "/", folder + "\\"})
        for (size_t at = shown.find(prefix); at != std::string::npos; at = shown.find(prefix, at))
            shown.erase(at, prefix.size());
    WriteLine("    Not recovered (", ConsoleText(shown), ") in ", ConsoleText(folder));
}

// The states named below print at least one line each; any other state prints only when
// ReportForeignLock finds a lock that is not the tool's.
void ReportLeftAsItIs(const Dir& projectFolder, pf::FolderState state, const pf::FolderFacts& facts) {
    switch (state) {
        case pf::FolderState::kStoreDamaged:
            if (facts.storeUnopenable) {
                // A store that cannot be opened at all: the exception's own line first.
                ReportException(projectFolder, pf::Why(facts));
                // Follows the exception's line, which has already given the cause, so this one
                // adds only the way out.
                WriteNotRecovered(projectFolder, "its store cannot be opened; tandrels-hub salvage rebuilds it");
            } else {
                WriteNotRecovered(projectFolder, "its store is damaged: " + pf::Why(facts) +
                                                     "; tandrels-hub salvage rebuilds it, then run the tool again");
            }
            return;
        case pf::FolderState::kStoreReadOnly:
            // The system's own words say it all.
            ReportException(projectFolder, pf::Why(facts));
            return;
        case pf::FolderState::kStoreHeld: ReportStoreHeld(projectFolder); return;
        case pf::FolderState::kStoreUnfinished:
            WriteNotRecovered(projectFolder, "its store has a write a killed program left unfinished: " + pf::Why(facts) +
                                                 "; run the tool again");
            return;
        case pf::FolderState::kNotDecoded:
        case pf::FolderState::kRefused:
            WriteNotRecovered(projectFolder, pf::Why(facts) + "; tandrels-hub status tells more");
            return;
        default: ReportForeignLock(projectFolder, facts); return;
    }
}

void ReportStoreHeld(const Dir& projectFolder) {
    WriteNotRecovered(projectFolder, std::string("another program holds its store: ") + kCloseTheApplications);
}

// A locked store gets the advice to close the applications in place of SQLite's words; any other
// cause is shown as it came.
void ReportCommitRefused(const Dir& projectFolder, const std::string& cause) {
    // SQLite's words for a store another program reads or writes meanwhile.
    if (cause.find("database is locked") != std::string::npos) return ReportStoreHeld(projectFolder);
    WriteNotRecovered(projectFolder, cause);
}

void ReportForeignLock(const Dir& projectFolder, const pf::FolderFacts& facts) {
    // Silent for every other verdict, so callers may pass facts without judging the lock first.
    if (pf::JudgeLock(facts) != pf::LockVerdict::kNotOurs) return;
    // Worked out from the path texts alone, without asking the disk, and printed below with
    // forward slashes on every platform.
    const fs::path shown = facts.lock.lexically_relative(facts.dir);
    WriteLine("    Left alone (", ConsoleText(shown.generic_u8string()),
              " was not made by this tool and may be another program's) in ", ConsoleText(Folder(projectFolder)));
}

void ReportRecovering(const std::string& name) { WriteLine("Recovering: ", ConsoleText(name)); }

void ReportWouldFinish(const Dir& projectFolder) {
    WriteLine("Would finish an interrupted run in ", ConsoleText(Folder(projectFolder)));
}

void ReportSalvageFinished(const Dir& projectFolder) {
    WriteLine("Finished an interrupted salvage of the store in ", ConsoleText(Folder(projectFolder)));
}

void ReportReplaced(const Dir& projectFolder) {
    WriteNotRecovered(projectFolder, "the folder was replaced by another while the tool worked on it; it is left alone");
}

void ReportException(const Dir& projectFolder, const std::string& what) {
    WriteLine("Caught an exception while working on ", ConsoleText(Folder(projectFolder)), " : ", ConsoleText(what));
}

void ReportWouldRecover(const std::string& name) { WriteLine("Would recover: ", ConsoleText(name)); }

void ReportFinished(const std::string& name) { WriteLine("Finished an interrupted recovery of ", ConsoleText(name)); }

// Shows the steps in the plan's own order and applies none of them.
void ReportPlan(const pf::Plan& plan) {
    for (const pf::Step& step : plan.Steps()) WriteLine("    would ", ConsoleText(step.text));
}

// Turns the outcome of a plan into console lines and the walk's next move. `plan` must be the one
// that `applied` came from, since the failed step is looked up in it by position.
WalkOn ReportApplied(const Dir& projectFolder, const pf::Plan& plan, const pf::Applied& applied) {
    if (!applied.failure) return WalkOn::kRecovered;
    const pf::Failure& failure = *applied.failure;
    const std::string folder = Folder(projectFolder);
    // The count of steps done doubles as the index of the one that failed: after two done steps it
    // is Steps()[2]. The bounds test must stay first, as it keeps an index past the end from being
    // read.
    const bool upgrade = applied.done < plan.Steps().size() && WritesTheVersion(plan.Steps()[applied.done]);
    switch (applied.meaning) {
        case pf::OnFailure::kEndWalk:
            // Says only which kind of work failed; the cause comes with the next line.
            if (upgrade)
                WriteLine("    Unable to upgrade data model in ", ConsoleText(folder));
            else
                WriteLine("    Unable to write files in ", ConsoleText(folder));
            WriteNotRecovered(projectFolder, failure.Text());
            return WalkOn::kStop;
        case pf::OnFailure::kTell:
            // What is done stands: the project is recovered, its folder keeps its old name.
            if (upgrade)
                WriteLine("    Unable to upgrade data model in ", ConsoleText(folder));
            WriteLine("    Not upgraded to a ", pf::kCurrentExtension, " folder (", ConsoleText(failure.Text()),
                      ") in ", ConsoleText(folder));
            return WalkOn::kRecovered;
        // Both meanings give up this project alone, and the walk goes on to the next one.
        case pf::OnFailure::kNextProject:
        case pf::OnFailure::kIgnore:
            WriteNotRecovered(projectFolder, failure.Text());
            return WalkOn::kNext;
    }
    // Every case above returns, so only a value that none of them names gets here; it is treated
    // like a failure of one project, but without a line.
    return WalkOn::kNext;
}

}  // namespace tandrels
