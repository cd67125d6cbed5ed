// Moving a store to and from a plain git repository: every object and every
// reference, HEAD included, so that git itself can check and read a store.
#pragma once

#include <filesystem>

namespace hub {

// A new bare repository in `outDir` with loose objects.
void ExportGit(const std::filesystem::path& projectDir, const std::filesystem::path& outDir);

// A new store in `projectDir`/git (and "sync.sqlite3" when `sync`).
void ImportGit(const std::filesystem::path& gitDir, const std::filesystem::path& projectDir, bool sync);

}  // namespace hub
