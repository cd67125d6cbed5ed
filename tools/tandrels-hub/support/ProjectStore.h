// A project's store as `status` and `verify` see it: opened read-only, its
// head read the way the recovery tool reads it, and each reason the tool
// would skip or fail on it put in plain words.
#pragma once

#include <git2.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "krostorage/GitWrap.h"

namespace hub {

// How long a look waits for another process's lock on a store.
extern const int kLookBusyMilliseconds;

struct StoreLook {
    krostorage::git::RepoPtr repo;  // open read-only; empty when it could not be opened
    bool hasGitFolder = false;
    bool locked = false;
    // In the order the tool meets them; empty when the tool can read the project.
    std::vector<std::string> problems;
    std::optional<std::string> name;
    std::optional<int64_t> modified;  // the head commit's time, seconds since 1970 UTC
};

StoreLook LookAtStore(const std::filesystem::path& projectDir);


// Reads the "properties" of the commit `id`: true with its name, else false
// with the reason, which names the commit as `what` ("HEAD", "production").
bool ReadCommitProperties(const krostorage::git::RepoPtr& repo, const git_oid& id, const std::string& what,
                          std::string& name, int64_t& time, std::string& problem);

}  // namespace hub
