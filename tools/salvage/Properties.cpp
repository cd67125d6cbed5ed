#include "Properties.h"

#include "SalvageTexts.h"
#include "dto/ProductionPropertiesJSON.h"
#include "dto/StoredProperties.h"
#include "projectfolder/Layout.h"

namespace salvage {

using krostorage::git::Wrap;

bool ReadPropertiesName(const krostorage::git::RepoPtr& repo, const git_oid& commitId, std::string& name,
                        std::string& problem) {
    Wrap<git_commit> commit;
    Wrap<git_tree> tree;
    if (git_commit_lookup(&commit.ptr, repo->ptr, &commitId) != 0 || git_commit_tree(&tree.ptr, commit.ptr) != 0) {
        problem = "its commit cannot be read: " + LastGitMessage();
        return false;
    }
    const git_tree_entry* entry = git_tree_entry_byname(tree.ptr, projectfolder::kPropertiesEntry);
    Wrap<git_blob> blob;
    if (!entry || git_tree_entry_type(entry) != GIT_OBJECT_BLOB ||
        git_blob_lookup(&blob.ptr, repo->ptr, git_tree_entry_id(entry)) != 0) {
        problem = "it has no properties";
        return false;
    }
    Oxalin::dto::ProductionProperties properties;
    Oxalin::dto::DecodeFailure failure;
    std::string what;
    if (!Oxalin::dto::DecodeStoredBlob(git_blob_rawcontent(blob.ptr), static_cast<size_t>(git_blob_rawsize(blob.ptr)),
                                       properties, failure, what)) {
        problem = failure == Oxalin::dto::DecodeFailure::kNotJSON ? "its properties are not JSON"
                                                                  : "its properties do not decode: " + what;
        return false;
    }
    name = properties.name.Data() ? properties.name.Data() : "";
    return true;
}

}  // namespace salvage
