/*
 * Renders the "properties" JSON of a sample project with rapidjson's streaming writer, which puts
 * members out in the order of the calls. The commit id comes from the name alone, so two projects
 * that differ only in description share it.
 */
#include "SampleProperties.h"

#include <git2.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/HubGit.h"

namespace hub {

namespace {

// A stable id per name, so that the same options make the same project.
std::string CommitIdFor(const std::string& name) {
    git_oid id;
    // This computes the hash a blob of these bytes would have; no object is stored.
    CheckGit(git_odb_hash(&id, name.data(), name.size(), GIT_OBJECT_BLOB), "cannot hash the name");
    return HexId(id);
}

}  // namespace

std::string SamplePropertiesText(const std::string& name, const std::string& description) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    // The key order is kept by hand: a new member has to be written at its sorted place.
    writer.StartObject();
    writer.Key("commitId");
    const std::string commitId = CommitIdFor(name);
    // The explicit length keeps a zero byte inside the text, which the writer escapes.
    writer.String(commitId.data(), static_cast<rapidjson::SizeType>(commitId.size()));
    writer.Key("description");
    writer.String(description.data(), static_cast<rapidjson::SizeType>(description.size()));
    writer.Key("name");
    writer.String(name.data(), static_cast<rapidjson::SizeType>(name.size()));
    writer.Key("ratio");
    // Written as 1.0, so a reader sees a floating-point number and not an integer.
    writer.Double(1.0);
    writer.Key("schemaVersion");
    writer.Int(3);
    writer.Key("settings");
    writer.StartObject();
    writer.Key("autosave");
    writer.Bool(true);
    writer.Key("frameRate");
    writer.Double(29.97);
    writer.Key("proxy");
    writer.Null();
    writer.Key("resolution");
    writer.StartArray();
    writer.Int(1920);
    writer.Int(1080);
    writer.EndArray();
    writer.EndObject();
    writer.Key("tags");
    writer.StartArray();
    writer.String("sample");
    writer.String("video");
    writer.EndArray();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace hub
