// The one place where what happened to a project folder becomes console
// lines: a state the user must act on, the plan a dry run would apply, the
// outcome of a plan the engine applied.
#pragma once

#include <string>

#include "krocore/filesupport/Dir.h"
#include "projectfolder/FolderPlan.h"
#include "projectfolder/FolderState.h"

namespace tandrels {

// What the walk does after a project: RescueTandrel's result.
enum class WalkOn { kRecovered = 1, kNext = 0, kStop = -1 };

// A folder the tool leaves as it is: one line, with the way on, where the
// user must act (a damaged, held or unreadable store, properties that do not
// decode, a project the tool may not change); a branch lock that may be
// another program's gets its own line. Silent for folders that are not
// projects or are recovered already.
void ReportLeftAsItIs(const krocore::filesupport::Dir& projectFolder, projectfolder::FolderState state,
                      const projectfolder::FolderFacts& facts);

// "    Left alone (<lock> was not made by this tool ...) in <folder>", when
// the branch's lock is not the tool's.
void ReportForeignLock(const krocore::filesupport::Dir& projectFolder, const projectfolder::FolderFacts& facts);

// The line of a project whose store another program holds.
void ReportStoreHeld(const krocore::filesupport::Dir& projectFolder);
// The line of a project whose store could not take the recovery commit
// (`cause`: the storage layer's words).
void ReportCommitRefused(const krocore::filesupport::Dir& projectFolder, const std::string& cause);

void ReportRecovering(const std::string& name);
void ReportWouldFinish(const krocore::filesupport::Dir& projectFolder);
void ReportSalvageFinished(const krocore::filesupport::Dir& projectFolder);
// The folder is no longer the one that was read (swapped for another, or a link).
void ReportReplaced(const krocore::filesupport::Dir& projectFolder);
// "Caught an exception while working on <folder> : <what>".
void ReportException(const krocore::filesupport::Dir& projectFolder, const std::string& what);
void ReportWouldRecover(const std::string& name);
void ReportFinished(const std::string& name);
// A dry run's plan, a line a step.
void ReportPlan(const projectfolder::Plan& plan);

// The lines of `plan`, applied, when it failed, and what the walk does next.
WalkOn ReportApplied(const krocore::filesupport::Dir& projectFolder, const projectfolder::Plan& plan,
                     const projectfolder::Applied& applied);

// "    Not recovered (<cause>) in <folder>", paths inside the folder shown from it.
void WriteNotRecovered(const krocore::filesupport::Dir& projectFolder, const std::string& cause);

}  // namespace tandrels
