// The marks of a recovery: the new name, the recovery comment, the commit
// message and "recovery_info.txt".
#include "console.h"
#include "krocore/filesupport/File.h"
#include "lifted.h"
#include "localtime.h"
#include "Model/Utils.h"
#include "projectfolder/RecoveryMarks.h"
#include "rescue.h"
#include "stamping.h"
#include "toolinfo.h"

namespace tandrels {

using boost::posix_time::ptime;
using krocore::oUTF8StringStream;
using krocore::UTF8String;
using krocore::filesupport::Dir;
using krocore::filesupport::File;
using krocore::utility::ImmutableString;
using krostorage::git::RepoPtr;

// `recoveryTime` is UTC and is shown here in local time. An earlier suffix is not stripped, so a
// project named "Song (Recovered T1)" becomes "Song (Recovered T1) (Recovered T2)".
UTF8String GetNewProjectName(const ImmutableString& name, const ptime& recoveryTime) {
    const ptime localRecovery = ToLocalTime(recoveryTime);
    UTF8String result = name.ToUTF8String();  // every byte, a zero byte included
    result += " (Recovered ";
    result += IsoText(localRecovery).c_str();
    result += ")";
    return result;
}

// Gives each of the two times twice, local first and then UTC, so the text can still be read after
// a change of time zone.
UTF8String GetRecoveredTimeComment(const ptime& recoveryTime, const ptime& lastModified) {
    const ptime localRecovery = ToLocalTime(recoveryTime);
    const ptime localModified = ToLocalTime(lastModified);
    oUTF8StringStream out;
    out << projectfolder::kRecoveryCommentLead << IsoText(localRecovery) << " (" << IsoText(recoveryTime)
        << " UTC); Last modified time at recovery: " << IsoText(localModified) << " (" << IsoText(lastModified)
        << " UTC))";
    return out.str();
}

// Builds the new name and the comment from the same helpers as the recovery commit. The file and
// the commit agree only if both get the same two times, as `Recover` does by taking `recoveryTime`
// once.
std::string RecoveryInfoText(const ImmutableString& name, const std::string& folderName, const ptime& recoveryTime,
                             const ptime& lastModified) {
    const UTF8String newName = GetNewProjectName(name, recoveryTime);
    const UTF8String comment = GetRecoveredTimeComment(recoveryTime, lastModified);
    oUTF8StringStream out;
    out << projectfolder::kInfoProjectLead << name.ToUTF8String() << "\n"
        << projectfolder::kInfoNewNameLead << newName << "\n"
        << projectfolder::kInfoFolderLead << folderName.c_str() << "\n"
        << comment << "\n"
        << kToolName << ": " << kToolVersion;
    const UTF8String text = out.str();
    // Copied by size, because the project name may hold a zero byte and a copy through `c_str()`
    // would end there.
    return std::string(text.data(), text.size());
}

// The folder's name is taken from the path at the time of the call, so call this before the folder
// is renamed, or the file records the new name as the old one.
bool WriteRecoveryInfoFile(const Dir& projectFolder, const ImmutableString& name, const ptime& recoveryTime,
                           const ptime& lastModified, std::string* reason) {
    const std::string text =
        RecoveryInfoText(name, projectFolder.NativePath().filename().u8string(), recoveryTime, lastModified);
    return WendraLocalHub::WriteStringFile(File(projectFolder, kRecoveryInfoFilename),
                                           UTF8String(text.data(), text.size()), reason);
}

namespace {

// The record with the recovered name and description, and the commit message.
Oxalin::dto::ProductionProperties Recovered(const Oxalin::dto::ProductionProperties& properties,
                                            const ptime& recoveryTime, const ptime& lastModified,
                                            UTF8String& message) {
    Oxalin::dto::ProductionProperties recovered(properties);
    // `recovered.name` still holds the old name here; it is replaced only after the new one is
    // built from it.
    const UTF8String newName = GetNewProjectName(recovered.name, recoveryTime);
    const UTF8String comment = GetRecoveredTimeComment(recoveryTime, lastModified);
    recovered.name = ImmutableString::CreateDynamic(newName);

    UTF8String description = recovered.description.ToUTF8String();
    // The user's text stays in front: "Demo" becomes "Demo " plus the comment, while an empty
    // description becomes the comment alone, with no leading space.
    if (!description.empty()) description += " ";
    description += comment;
    recovered.description = ImmutableString::CreateDynamic(description);

    message = projectfolder::RecoveryMessage(comment.c_str()).c_str();
    return recovered;
}

}  // namespace

// Needs `repo` still open, so `Recover` calls it before closing the repository for the rename. On
// false, `Recover` reports the refusal and applies no recovery plan.
bool PrepareTandrelInfo(const RepoPtr& repo, const Oxalin::dto::ProductionProperties& properties,
                        const ptime& recoveryTime, const ptime& lastModified, const SessionSource& source,
                        PreparedSession& prepared) {
    UTF8String message;
    const Oxalin::dto::ProductionProperties recovered = Recovered(properties, recoveryTime, lastModified, message);
    return PrepareSessionProperties(repo, recovered, message, source, prepared);
}

}  // namespace tandrels
