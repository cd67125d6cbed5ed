// A project's session properties in its repository: read from the head
// commit's "properties" blob, and written back as a new commit on
// "production". Failures are reported through the structured report and
// returned as false; nothing is printed.
#pragma once

#include <boost/date_time/posix_time/ptime.hpp>

#include "dto/ProductionProperties.h"
#include "krocore/utility/ImmutableString.h"
#include "krocore/utility/UTFString.h"
#include "krostorage/Git.h"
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

// Where a session's properties were read from: the head commit, and what
// "production" held just before it was read. A commit made from them may move
// "production" only from that value, so that no save made meanwhile is lost.
struct SessionSource {
    krostorage::git::CommitPtr commit;
    krostorage::git::BranchValue production;
};
// As above, also filling `source` (unchanged on false).
bool ReadSessionProperties(const krostorage::git::RepoPtr& repo, boost::posix_time::ptime& lastModified,
                           Oxalin::dto::ProductionProperties& properties, SessionSource& source);

// A commit written into the store but not yet on "production".
struct PreparedSession {
    krostorage::git::CommitPtr commit;
    krostorage::git::BranchValue expected;  // "production" must still hold this
};
// Writes the commit of `properties` with `message` on top of `source`: its
// objects become durable in the store and no branch moves. Objects left
// unreachable when it is never published are harmless.
bool PrepareSessionProperties(const krostorage::git::RepoPtr& repo, const Oxalin::dto::ProductionProperties& properties,
                              const krocore::UTF8String& message, const SessionSource& source,
                              PreparedSession& prepared);
// Moves "production" to the prepared commit, only from the value it was
// expected to hold; false (nothing moved) when it holds anything else.
bool PublishSessionProperties(const krostorage::git::RepoPtr& repo, const PreparedSession& prepared);

// Decodes the blob's text into `out`; false with `out` unchanged when the
// blob is missing or its text does not decode.
template <class T>
bool DeserializeFromBlob(const krostorage::git::Blob& blob, T& out);

// Commits `properties` as the head tree's "properties" entry with `message`
// and moves "production" to the new commit, whose parent is the head commit:
// read, prepared and published at once.
bool WriteSessionProperties(const krostorage::git::RepoPtr& repo, const Oxalin::dto::ProductionProperties& properties,
                            const krocore::UTF8String& message);

}  // namespace tandrels
