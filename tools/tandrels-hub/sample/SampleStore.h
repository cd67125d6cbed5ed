// The "git" store of a sample project: HEAD -> refs/heads/production, a head
// commit whose tree holds "properties", "timeline", "autosave" and a "media/"
// sub-tree, and optionally a chain of earlier commits below it, each changing
// "autosave". Everything is written in one transaction.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace hub {

struct StoreContent {
    std::string properties;    // exact bytes of the "properties" blob
    int64_t headTime = 0;      // committer time of the head commit
    uint64_t history = 0;      // commits below the head
    uint64_t historyBytes = 64;
};

void WriteSampleStore(const std::filesystem::path& gitFolder, const StoreContent& content);

}  // namespace hub
