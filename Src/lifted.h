// A project's session properties in its repository: read from the head
// commit's "properties" blob, and written back as a new commit on
// "production". Failures are reported through the structured report and
// returned as false; nothing is printed.
#pragma once

#include <boost/date_time/posix_time/ptime.hpp>

#include "dto/ProductionProperties.h"
#include "krocore/utility/ImmutableString.h"
#include "krocore/utility/UTFString.h"
#include "krostorage/GitWrap.h"

namespace tandrels {

namespace ODBName {
extern const krocore::utility::ImmutableString kHEAD;        // "HEAD"
extern const krocore::utility::ImmutableString kProperties;  // "properties"
}  // namespace ODBName

namespace Branch {
extern const krocore::utility::ImmutableString kProduction;  // "production"
}  // namespace Branch

// Fills both `lastModified` (the head commit's time, whole seconds, UTC) and
// `properties` from the head commit; false with both unchanged otherwise.
bool ReadSessionProperties(const krostorage::git::RepoPtr& repo, boost::posix_time::ptime& lastModified,
                           Oxalin::dto::ProductionProperties& properties);

// Decodes the blob's text into `out`; false with `out` unchanged when the
// blob is missing or its text does not decode.
template <class T>
bool DeserializeFromBlob(const krostorage::git::Blob& blob, T& out);

// Commits `properties` as the head tree's "properties" entry with `message`
// and moves "production" to the new commit, whose parent is the head commit.
bool WriteSessionProperties(const krostorage::git::RepoPtr& repo, const Oxalin::dto::ProductionProperties& properties,
                            const krocore::UTF8String& message);

}  // namespace tandrels
