#include "lifted.h"

#include <exception>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/make_shared.hpp>

#include "dto/ProductionPropertiesJSON.h"
#include "dto/StoredProperties.h"
#include "krocore/logging/StructuredLogging.h"
#include "krocore/serialization/JSON.h"
#include "krocore/utility/MemoryRecycler.h"
#include "krostorage/Git.h"
#include "krostorage/GitReport.h"
#include "projectfolder/Layout.h"

namespace tandrels {

using krocore::UTF8String;
using krocore::utility::ImmutableString;
using krocore::utility::RecycledMemory;
using krocore::utility::STLAllocator;
using krostorage::git::Blob;
using krostorage::git::BlobPtr;
using krostorage::git::CommitPtr;
using krostorage::git::RepoPtr;
using krostorage::git::TreePtr;
using krostorage::git::Wrap;
using Oxalin::dto::ProductionProperties;

namespace ODBName {
const ImmutableString kHEAD = ImmutableString::CreateStatic("HEAD");
const ImmutableString kProperties = ImmutableString::CreateStatic(projectfolder::kPropertiesEntry);
}  // namespace ODBName

namespace Branch {
const ImmutableString kProduction = ImmutableString::CreateStatic(projectfolder::kProductionBranch);
}  // namespace Branch

namespace {

// One report place for both ways a commit can fail to be written; `signature`
// is the writer's, so the report names the function that failed.
void ReportCommitFailure(const RepoPtr& repo, const char* signature) {
    const char* path = git_repository_path(repo->ptr);
    KRO_REPORT_STRUCTURED(signature, 4, "krocore.StructuredLogging", "Unable to commit properties",
                          {{"path", UTF8String(path ? path : "")}});
}

}  // namespace

template <class T>
bool DeserializeFromBlob(const Blob& blob, T& out) {
    if (!blob.ptr) return false;
    Oxalin::dto::DecodeFailure failure;
    std::string what;
    if (Oxalin::dto::DecodeStoredBlob(git_blob_rawcontent(blob.ptr), static_cast<size_t>(git_blob_rawsize(blob.ptr)), out,
                                      failure, what))
        return true;
    KRO_PLAIN_ASSERTION(__PRETTY_FUNCTION__, "false", UTF8String(what.c_str()) + "\n");
    return false;
}

template bool DeserializeFromBlob<ProductionProperties>(const Blob&, ProductionProperties&);

bool ReadSessionProperties(const RepoPtr& repo, boost::posix_time::ptime& lastModified,
                           ProductionProperties& properties, SessionSource& source) {
    // "production" first: a save landing after this read moves it away from
    // the value kept here, so the commit made from HEAD can no longer replace it.
    krostorage::git::BranchValue production;
    if (!krostorage::git::ReadBranch(repo, Branch::kProduction, production)) return false;

    git_oid headId;
    int result = git_reference_name_to_id(&headId, repo->ptr, ODBName::kHEAD.Data());
    if (result != 0) {
        KROSTORAGE_REPORT_GIT_ERROR(result);
        return false;
    }
    CommitPtr commit = boost::make_shared<Wrap<git_commit>>();  // freed on every way out
    if (git_commit_lookup(&commit->ptr, repo->ptr, &headId) != 0) return false;

    TreePtr tree = boost::make_shared<Wrap<git_tree>>();
    result = git_commit_tree(&tree->ptr, commit->ptr);
    if (result != 0) {
        KROSTORAGE_REPORT_GIT_ERROR(result);
        return false;
    }
    const BlobPtr blob = krostorage::git::GetBlob(repo, tree, ODBName::kProperties);
    if (!blob || !blob->ptr) return false;
    if (!DeserializeFromBlob(*blob, properties)) return false;

    lastModified = boost::posix_time::ptime(boost::gregorian::date(1970, 1, 1)) +
                   boost::posix_time::seconds(static_cast<long>(git_commit_time(commit->ptr)));
    source.commit = std::move(commit);
    source.production = production;
    return true;
}

bool ReadSessionProperties(const RepoPtr& repo, boost::posix_time::ptime& lastModified,
                           ProductionProperties& properties) {
    SessionSource source;
    return ReadSessionProperties(repo, lastModified, properties, source);
}

bool PrepareSessionProperties(const RepoPtr& repo, const ProductionProperties& properties, const UTF8String& message,
                              const SessionSource& source, PreparedSession& prepared) {
    const TreePtr headTree = krostorage::git::GetTreeAtCommit(source.commit);
    if (!headTree || !headTree->ptr) {
        ReportCommitFailure(repo, __PRETTY_FUNCTION__);
        return false;
    }
    const krostorage::git::TreeBuilderNodePtr node = krostorage::git::ConstructRootTreeBuilderNode(repo, headTree);
    if (!node) return false;

    const boost::any json = krocore::serialization::JSONConvert<ProductionProperties>::ToJSON(properties);
    const boost::shared_ptr<const UTF8String> text = boost::allocate_shared<const UTF8String>(
        STLAllocator<UTF8String>(), krocore::serialization::GetJSONUTF8String(json, false));
    // The payload borrows the text's bytes and keeps the text alive.
    const boost::shared_ptr<const RecycledMemory> payload =
        RecycledMemory::AdaptAsRecycledMemory(text, text->data(), text->size());
    if (!krostorage::git::TreeBuilderInsertPayload(repo, node->builder, ODBName::kProperties, payload)) return false;

    const git_oid treeId = krostorage::git::FinalizeTreeBuilderNode(repo, node);
    if (git_oid_iszero(&treeId)) return false;

    TreePtr newTree = boost::make_shared<Wrap<git_tree>>();
    const int result = git_tree_lookup(&newTree->ptr, repo->ptr, &treeId);
    if (result != 0) {
        KROSTORAGE_REPORT_GIT_ERROR(result);
        return false;
    }
    const CommitPtr commit = krostorage::git::WriteCommit(repo, newTree, message.c_str(), source.commit);
    if (!commit || !commit->ptr) {
        ReportCommitFailure(repo, __PRETTY_FUNCTION__);
        return false;
    }
    prepared.commit = commit;
    prepared.expected = source.production;
    return true;
}

bool PublishSessionProperties(const RepoPtr& repo, const PreparedSession& prepared) {
    return krostorage::git::SetBranchToCommit(repo, Branch::kProduction, prepared.commit, prepared.expected);
}

bool WriteSessionProperties(const RepoPtr& repo, const ProductionProperties& properties, const UTF8String& message) {
    SessionSource source;
    if (!krostorage::git::ReadBranch(repo, Branch::kProduction, source.production)) return false;
    source.commit = krostorage::git::GetHeadCommit(repo);
    PreparedSession prepared;
    return PrepareSessionProperties(repo, properties, message, source, prepared) &&
           PublishSessionProperties(repo, prepared);
}

}  // namespace tandrels
