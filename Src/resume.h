// Finishing what an interrupted run of this tool left in a project folder
// (projectfolder/FolderState.h tells what that is), and clearing the marks
// and scratch entries such a run leaves. Only a run that holds the hub's lock
// calls these: then no other run of the tool is working on the folder.
#pragma once

#include "krocore/filesupport/Dir.h"
#include "krostorage/GitWrap.h"
#include "projectfolder/Interrupted.h"

namespace tandrels {

// For a folder whose sync state is set aside: moves the branch of a recovery
// that was cut short before its move, or renames a recovered beta folder still
// named ".kv", with the line "Finished an interrupted recovery of NAME"
// (result 1). A folder the tool set aside with no commit it can finish gets
// its sync state back (`recoverNow` true: recover it as usual at once). 0 for
// anything else, which is left as it is; a branch lock that may be another
// program's gets a line of its own. `repo` is released when the folder is
// renamed.
int ResumeInterruptedRecovery(krostorage::git::RepoPtr& repo, const krocore::filesupport::Dir& projectFolder,
                              const projectfolder::InterruptedRun& run, bool& recoverNow);

// Removes, as entries, what killed runs of this tool left in a folder that is
// to be recovered: branch values, its own branch lock (`run`'s leftovers),
// scratch files.
void RemoveLeftovers(const krocore::filesupport::Dir& projectFolder, const projectfolder::InterruptedRun& run);

}  // namespace tandrels
