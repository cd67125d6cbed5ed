// Whole-file text reading and writing for the local-hub model: raw bytes in
// and out, no encoding or line-end changes. Failures of the core layer become
// an empty text or false, with a structured report.
#pragma once

#include <string>

#include "krocore/filesupport/File.h"
#include "krocore/utility/ImmutableString.h"
#include "krocore/utility/UTFString.h"

namespace WendraLocalHub {

// The whole content of `file`; empty when it does not exist, is empty or
// cannot be read. Only a regular file is read: a link, a FIFO or a folder by
// that name cannot be.
krocore::utility::ImmutableString ReadStringFile(const krocore::filesupport::File& file);

// The same read, telling a file that cannot be read (false, with the same
// report; `content` untouched) from one that is missing or empty (true, empty
// `content`).
bool ReadStringFile(const krocore::filesupport::File& file, krocore::utility::ImmutableString& content);

// Makes `file` hold exactly `text` (zero bytes included), creating its folder
// when needed. The text is written whole under a scratch name and renamed onto
// the file: a link in its place is replaced, never written through; a folder
// there is a failure. True on success; on failure `reason`, when given, gets
// the file's name and the system's reason ("version: No space left on device").
bool WriteStringFile(krocore::filesupport::File file, const krocore::UTF8String& text, std::string* reason = nullptr);

// Copies every byte of `from` (nothing when it is missing) to `to`, never
// replacing an entry there. True when `to` holds the copy, or a regular file
// that appeared by that name meanwhile; false, with a report, when `from` cannot
// be read (a link, a FIFO...) or `to` cannot be written; `reason`, when
// given, then gets the failing file's name and the system's reason.
bool CopyStringFileNoReplace(const krocore::filesupport::File& from, const krocore::filesupport::File& to,
                             std::string* reason = nullptr);

}  // namespace WendraLocalHub
