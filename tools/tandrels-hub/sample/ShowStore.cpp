/*
 * Renders what a project's store holds as one JSON object followed by a newline. ShowStore
 * resolves HEAD and the production branch independently, so their ids may differ or just one may
 * be null; the message, time, parents and properties are then taken from the production commit,
 * not from HEAD. A store that does not open, or a production commit that cannot be read, ends in
 * an exception instead of a null.
 */
#include "ShowStore.h"

#include <cstring>
#include <stdexcept>

#include <boost/make_shared.hpp>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/HubGit.h"
#include "projectfolder/Layout.h"
#include "krostorage/Git.h"

namespace hub {

namespace pf = projectfolder;

namespace {

using krostorage::git::Wrap;
using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void WriteText(Writer& writer, const char* data, size_t size) {
    // rapidjson asserts on a null pointer, even for length 0, so null data is swapped for an empty
    // literal; it has to come with size 0.
    writer.String(data ? data : "", static_cast<rapidjson::SizeType>(size));
}

void WriteId(Writer& writer, const git_oid* id) {
    if (!id) {
        writer.Null();
        return;
    }
    const std::string hex = HexId(*id);
    WriteText(writer, hex.data(), hex.size());
}

bool ResolveId(git_repository* repo, const char* name, git_oid& id) {
    // Any failure counts as unresolved, be it a missing reference or one that leads nowhere.
    return git_reference_name_to_id(&id, repo, name) == 0;
}

}  // namespace

std::string ShowStore(const std::filesystem::path& projectDir) {
    const std::filesystem::path gitFolder = projectDir / pf::kGit;
    const krostorage::git::RepoPtr repo =
        krostorage::git::SQLite3OdbBackend::OpenRepository(krocore::filesupport::Dir(gitFolder));
    if (!repo) throw std::runtime_error("no store in " + projectDir.u8string() + ": it has no git folder");

    git_oid head, production;
    // The flags matter because an id that did not resolve holds no usable value.
    const bool hasHead = ResolveId(repo->ptr, "HEAD", head);
    const bool hasProduction = ResolveId(repo->ptr, "refs/heads/production", production);
    // The wrapper is made even when there is no production branch; the tests of commit->ptr below
    // tell the two cases apart.
    krostorage::git::CommitPtr commit = boost::make_shared<Wrap<git_commit>>();
    if (hasProduction)
        CheckGit(git_commit_lookup(&commit->ptr, repo->ptr, &production), "cannot read the production commit");

    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    writer.StartObject();
    writer.Key("head");
    WriteId(writer, hasHead ? &head : nullptr);
    writer.Key("production");
    WriteId(writer, hasProduction ? &production : nullptr);
    writer.Key("message");
    if (commit->ptr) {
        const char* message = git_commit_message(commit->ptr);
        WriteText(writer, message, message ? std::strlen(message) : 0);
    } else {
        writer.Null();
    }
    writer.Key("time");
    commit->ptr ? writer.Int64(git_commit_time(commit->ptr)) : writer.Null();
    writer.Key("parents");
    commit->ptr ? writer.Uint(git_commit_parentcount(commit->ptr)) : writer.Null();
    writer.Key("parent");
    // Only the first parent's id is shown; the "parents" count tells whether there are more.
    WriteId(writer, commit->ptr && git_commit_parentcount(commit->ptr) > 0 ? git_commit_parent_id(commit->ptr, 0)
                                                                           : nullptr);
    writer.Key("properties");
    const krostorage::git::BlobPtr blob =
        krostorage::git::GetBlob(repo, krostorage::git::GetTreeAtCommit(commit->ptr ? commit : nullptr),
                                 krocore::utility::ImmutableString::CreateStatic(pf::kPropertiesEntry));
    // An empty pointer and a wrapper with no blob in it both show as null.
    if (blob && blob->ptr) {
        // The size comes from the blob, so a zero byte does not end the text early.
        WriteText(writer, static_cast<const char*>(git_blob_rawcontent(blob->ptr)),
                  static_cast<size_t>(git_blob_rawsize(blob->ptr)));
    } else {
        writer.Null();
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

}  // namespace hub
