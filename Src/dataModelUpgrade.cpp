// The data-model "version" file and the upgrade of beta (".kv") folders,
// applied through the same steps the recovery's plan holds.
#include "versionFile.h"

#include "console.h"
#include "krocore/serialization/JSON.h"
#include "Model/GitBoxVersion.h"
#include "projectfolder/FolderPlan.h"
#include "projectfolder/Layout.h"
#include "projectfolder/Planners.h"

namespace tandrels {

namespace fs = std::filesystem;
using krocore::filesupport::Dir;

// The text comes from the same JSON conversion of the shared version record that other users of
// that type get, so the field names are kept in one place.
std::string CurrentVersionText() {
    const boost::any json = krocore::serialization::JSONConvert<WendraLocalHub::GitBox::Version>::ToJSON(
        WendraLocalHub::GitBox::Version::CurrentVersion());
    const krocore::UTF8String text = krocore::serialization::GetJSONUTF8String(json, false);
    return std::string(text.data(), text.size());
}

namespace {

// Puts the steps into a plan in the order given and applies it at once; callers here look only at
// whether the result holds a failure.
projectfolder::Applied Apply(std::vector<projectfolder::Step> steps) {
    projectfolder::Plan plan;
    for (projectfolder::Step& step : steps) plan.Add(std::move(step));
    return projectfolder::ApplyPlan(plan, nullptr, nullptr);
}

}  // namespace

// A failure is told on the console here, so a caller that needs no more than that can leave
// `reason` null.
bool WriteUpgradedVersionFile(const Dir& projectFolder, std::string* reason) {
    const projectfolder::Applied applied = Apply(projectfolder::VersionSteps(
        projectFolder.NativePath(), CurrentVersionText(), projectfolder::OnFailure::kNextProject));
    if (!applied.failure) return true;
    WriteLine("    Unable to upgrade data model in ", ConsoleText(projectFolder.FullPathMultiByte()));
    if (reason) *reason = applied.failure->Text();
    return false;
}

// True only when the name was a beta one and the rename went through; false stands for both a
// folder of another kind and a failed rename, which prints nothing here.
bool UpgradeIfTandrelsBeta1(const Dir& projectFolder) {
    const fs::path dir = projectFolder.NativePath();
    const std::string name = dir.filename().u8string();
    if (!projectfolder::IsBetaFolderName(name)) return false;
    // Done before the rename, while projectFolder still names the folder on disk.
    WriteUpgradedVersionFile(projectFolder);
    const fs::path to = dir.parent_path() / fs::u8path(projectfolder::WithExtension(name, projectfolder::kCurrentExtension));
    return !Apply({projectfolder::RenameStep("rename the beta folder", dir, to)}).failure;
}

}  // namespace tandrels
