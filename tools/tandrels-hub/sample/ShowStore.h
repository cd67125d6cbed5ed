// `show`: what a project's store holds, as one JSON object: the ids of HEAD's
// commit and of refs/heads/production, and that commit's message, committer
// time, parents and "properties" text. Absent parts are null.
#pragma once

#include <filesystem>
#include <string>

namespace hub {

std::string ShowStore(const std::filesystem::path& projectDir);

}  // namespace hub
