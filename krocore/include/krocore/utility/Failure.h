// A failure as a value: what kind of thing failed, the step that was being
// taken, the entry it concerned and the cause in the words of whoever refused
// (the system, SQLite, libgit2, the decoder). Every layer above the storage
// layer returns one inside a Result, so that the cause reaches the one place
// that words it for the user unchanged, however many steps it passed.
#pragma once

#include <string>
#include <utility>

#include <tl/expected.hpp>

namespace krocore {

enum class FailureKind {
    kFile,     // a file or folder of the project could not be read, written, renamed or removed
    kStore,    // the store could not be read or written
    kBranch,   // the branch could not be read or moved (its lock held, or it moved meanwhile, included)
    kDecode,   // the properties do not decode
    kRefused,  // the project is not one the tool may change (links, a detached HEAD...)
};

struct Failure {
    FailureKind kind = FailureKind::kFile;
    std::string step;   // what was being done ("set sync.sqlite3 aside"); may be empty
    std::string entry;  // the entry it concerned, relative to the project folder; may be empty
    std::string cause;  // the refuser's own words

    // "<entry>: <cause>", or the cause alone when no entry is named.
    std::string Text() const { return entry.empty() ? cause : entry + ": " + cause; }
};

template <class T>
using Result = tl::expected<T, Failure>;
using Done = Result<void>;

inline tl::unexpected<Failure> Fail(FailureKind kind, std::string cause, std::string entry = std::string()) {
    return tl::unexpected<Failure>(Failure{kind, std::string(), std::move(entry), std::move(cause)});
}

}  // namespace krocore
