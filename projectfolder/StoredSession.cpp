#include "projectfolder/StoredSession.h"

#include "dto/ProductionPropertiesJSON.h"
#include "dto/StoredProperties.h"
#include "krocore/utility/ImmutableString.h"
#include "krostorage/GitReport.h"
#include "projectfolder/Layout.h"

namespace projectfolder {

using krostorage::git::Wrap;

namespace {

// A libgit2 call that failed: its cause into the structured report, right
// after the call, and into the failure.
bool FailGit(SessionFailure& failure, SessionProblem problem, int code) {
    KROSTORAGE_REPORT_GIT_ERROR(code);
    failure.problem = problem;
    failure.cause = krostorage::git::LastErrorText();
    return false;
}

bool Fail(SessionFailure& failure, SessionProblem problem, std::string cause) {
    failure.problem = problem;
    failure.cause = std::move(cause);
    return false;
}

}  // namespace

bool ReadCommitSession(const krostorage::git::RepoPtr& repo, const git_oid& id,
                       Oxalin::dto::ProductionProperties& properties, int64_t& time, SessionFailure& failure) {
    Wrap<git_commit> commit;
    if (const int rc = git_commit_lookup(&commit.ptr, repo->ptr, &id)) return FailGit(failure, SessionProblem::kCommit, rc);
    Wrap<git_tree> tree;
    if (const int rc = git_commit_tree(&tree.ptr, commit.ptr)) return FailGit(failure, SessionProblem::kTree, rc);
    const git_tree_entry* entry = git_tree_entry_byname(tree.ptr, kPropertiesEntry);
    if (!entry || git_tree_entry_type(entry) != GIT_OBJECT_BLOB)
        return Fail(failure, SessionProblem::kNoProperties, std::string("no ") + kPropertiesEntry + " blob");
    Wrap<git_blob> blob;
    if (const int rc = git_blob_lookup(&blob.ptr, repo->ptr, git_tree_entry_id(entry)))
        return FailGit(failure, SessionProblem::kBlob, rc);
    Oxalin::dto::ProductionProperties decoded;
    Oxalin::dto::DecodeFailure kind;
    std::string what;
    if (!Oxalin::dto::DecodeStoredBlob(git_blob_rawcontent(blob.ptr), static_cast<size_t>(git_blob_rawsize(blob.ptr)),
                                       decoded, kind, what))
        return Fail(failure, kind == Oxalin::dto::DecodeFailure::kNotJSON ? SessionProblem::kNotJSON
                                                                          : SessionProblem::kNotDecoded,
                    what);
    properties = decoded;
    time = git_commit_time(commit.ptr);
    return true;
}

std::string SessionProblemText(const SessionFailure& failure, const std::string& what) {
    switch (failure.problem) {
        case SessionProblem::kCommit: return "the commit of " + what + " cannot be read: " + failure.cause;
        case SessionProblem::kTree: return "the tree of " + what + " cannot be read: " + failure.cause;
        case SessionProblem::kNoProperties: return "the commit of " + what + " has no properties";
        case SessionProblem::kBlob: return "the properties of " + what + " cannot be read: " + failure.cause;
        case SessionProblem::kNotJSON: return "the properties of " + what + " are not JSON";
        case SessionProblem::kNotDecoded: return "the properties of " + what + " do not decode: " + failure.cause;
    }
    return failure.cause;
}

krocore::Result<Session> ReadSession(const krostorage::git::RepoPtr& repo) {
    using krocore::Fail;
    using krocore::FailureKind;
    Session session;
    const auto branch = krocore::utility::ImmutableString::CreateStatic(kProductionBranch);
    if (!krostorage::git::ReadBranch(repo, branch, session.production))
        return Fail(FailureKind::kBranch, std::string(kProductionBranch) + " cannot be read: " +
                                              krostorage::git::LastErrorText());
    if (git_reference_name_to_id(&session.commit, repo->ptr, "HEAD") != 0)
        return Fail(FailureKind::kStore, "HEAD does not lead to a commit: " + krostorage::git::LastErrorText());
    if (!session.production.exists || !git_oid_equal(&session.commit, &session.production.id))
        return Fail(FailureKind::kRefused, std::string("HEAD does not lead to ") + kProductionBranch +
                                               "'s commit, so a recovery would drop the saves on " + kProductionBranch);
    SessionFailure failure;
    if (!ReadCommitSession(repo, session.commit, session.properties, session.time, failure)) {
        const bool decode = failure.problem == SessionProblem::kNotJSON || failure.problem == SessionProblem::kNotDecoded;
        return Fail(decode ? FailureKind::kDecode : FailureKind::kStore, SessionProblemText(failure, "HEAD"));
    }
    return session;
}

}  // namespace projectfolder
