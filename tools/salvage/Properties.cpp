#include "Properties.h"

#include <exception>

#include "SalvageTexts.h"
#include "dto/ProductionPropertiesJSON.h"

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
    const git_tree_entry* entry = git_tree_entry_byname(tree.ptr, "properties");
    Wrap<git_blob> blob;
    if (!entry || git_tree_entry_type(entry) != GIT_OBJECT_BLOB ||
        git_blob_lookup(&blob.ptr, repo->ptr, git_tree_entry_id(entry)) != 0) {
        problem = "it has no properties";
        return false;
    }
    try {
        const unsigned char* content = static_cast<const unsigned char*>(git_blob_rawcontent(blob.ptr));
        // The store keeps a zero byte after every blob, as the decoder expects.
        const Oxalin::dto::ProductionProperties properties =
            krocore::serialization::Serializer<Oxalin::dto::ProductionProperties>::FromUTF8String(
                content, static_cast<size_t>(git_blob_rawsize(blob.ptr)) + 1);
        name = properties.name.Data() ? properties.name.Data() : "";
        return true;
    } catch (const std::exception& e) {
        problem = std::string("its properties do not decode: ") + e.what();
        return false;
    }
}

}  // namespace salvage
