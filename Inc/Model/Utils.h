// Whole-file text reading and writing for the local-hub model: raw bytes in
// and out, no encoding or line-end changes. Failures of the core layer become
// an empty text or false, with a structured report.
#pragma once

#include "krocore/filesupport/File.h"
#include "krocore/utility/ImmutableString.h"
#include "krocore/utility/UTFString.h"

namespace WendraLocalHub {

// The whole content of `file`; empty when it does not exist, is empty or
// cannot be read.
krocore::utility::ImmutableString ReadStringFile(const krocore::filesupport::File& file);

// The same read, telling a file that cannot be read (false, with the same
// report; `content` untouched) from one that is missing or empty (true, empty
// `content`).
bool ReadStringFile(const krocore::filesupport::File& file, krocore::utility::ImmutableString& content);

// Makes `file` hold exactly `text` (zero bytes included), creating its folder
// and the file when needed. True on success.
bool WriteStringFile(krocore::filesupport::File file, const krocore::UTF8String& text);

}  // namespace WendraLocalHub
