#include "Model/Utils.h"

#include <cstdint>
#include <memory>
#include <optional>

#include "krocore/config/Config.h"
#include "krocore/filesupport/AtomicFile.h"
#include "krocore/filesupport/ByteStream.h"
#include "krocore/filesupport/NativeFile.h"
#include "krocore/logging/StructuredLogging.h"
#include "krocore/utility/FileUtils.h"

namespace WendraLocalHub {

using krocore::UTF8String;
using krocore::config::kro_exception;
using krocore::filesupport::AtomicFile;
using krocore::filesupport::Dir;
using krocore::filesupport::File;
using krocore::filesupport::IPlatformByteStream;
using krocore::utility::Flags;
using krocore::utility::ImmutableString;

namespace {
const Flags<unsigned int> kStreamFlags(krocore::filesupport::kStreamBinary);
// A file larger than memory can address cannot be read into a string.
uint64_t ReadableLimit() { return static_cast<uint64_t>(UTF8String().max_size()); }
}

bool ReadStringFile(const File& file, ImmutableString& content) {
    try {
        // Only a name that holds nothing at all is a missing file. A link, a
        // FIFO or a folder by that name cannot be read (the stream refuses it),
        // which callers must not mistake for an empty file.
        if (!file.EntryExists()) {
            content = ImmutableString();
            return true;
        }
        IPlatformByteStream stream(file, kStreamFlags);
        const uint64_t length = stream.Length();
        if (length == 0) {
            content = ImmutableString();
            return true;
        }
        if (length > ReadableLimit()) throw kro_exception("File too large to read: " + file.NativePath().string());
        UTF8String buffer(static_cast<size_t>(length), '\0');
        stream.ReadBlock(reinterpret_cast<unsigned char*>(&buffer[0]), length);
        content = ImmutableString::CreateDynamic(buffer);
    } catch (const kro_exception& e) {
        // The stream and the buffer are gone by now; only the report remains.
        KRO_REPORT_STRUCTURED(
            "krocore::utility::ImmutableString WendraLocalHub::ReadStringFile(const krocore::filesupport::File &)", 3,
            "krocore.StructuredLogging", "Caught exception attempting to read from file",
            {{"exception", UTF8String(e.what())}, {"path", krocore::utility::UTF16to8(file.FullPath())}});
        return false;
    }
    return true;
}

namespace {

// "<file name>: <the system's reason>", for a console line that names the folder itself.
std::string NamedReason(const File& file, const kro_exception& e) {
    return std::string(krocore::utility::UTF16to8(file.GetName()).c_str()) + ": " + e.Reason();
}

}  // namespace

bool CopyStringFileNoReplace(const File& from, const File& to, std::string* reason) {
    // The source is opened first, so that a report says which side failed.
    krocore::filesupport::NativeFile source;
    try {
        // A missing source gives an empty copy, as a missing file reads empty.
        if (from.EntryExists()) source = krocore::filesupport::NativeFile::OpenForReading(from.NativePath());
    } catch (const kro_exception& e) {
        KRO_REPORT_STRUCTURED(__PRETTY_FUNCTION__, 3, "krocore.StructuredLogging",
                              "Caught exception attempting to read from file",
                              {{"exception", UTF8String(e.what())}, {"path", krocore::utility::UTF16to8(from.FullPath())}});
        if (reason) *reason = NamedReason(from, e);
        return false;
    }
    try {
        AtomicFile out(to.NativePath());
        if (source.IsOpen()) out.CopyFrom(source);
        if (out.CommitNoReplace()) return true;
        // Another process may have made the same copy at the same moment.
        return to.IsRegularEntry();
    } catch (const kro_exception& e) {
        KRO_REPORT_STRUCTURED(__PRETTY_FUNCTION__, 3, "krocore.StructuredLogging",
                              "Caught exception attempting to create and write to a file",
                              {{"exception", UTF8String(e.what())}, {"path", krocore::utility::UTF16to8(to.FullPath())}});
        if (reason) *reason = NamedReason(to, e);
        return false;
    }
}

ImmutableString ReadStringFile(const File& file) {
    ImmutableString content;
    ReadStringFile(file, content);
    return content;
}

bool WriteStringFile(File file, const UTF8String& text, std::string* reason) {
    try {
        const Dir folder = file.GetDir();
        if (!krocore::utility::FileUtils::EnsureDirectoryExists(folder.FullPath())) {
            if (reason) *reason = std::string(krocore::utility::UTF16to8(file.GetName()).c_str()) + ": its folder cannot be made";
            return false;
        }
        // Written whole under a scratch name and then renamed onto the file, so
        // that a link in its place is replaced rather than written through, and
        // a cut-short write never shows under the file's name.
        AtomicFile out(file.NativePath());
        out.Write(text.data(), text.size());
        out.Commit();
    } catch (const kro_exception& e) {
        KRO_REPORT_STRUCTURED("bool WendraLocalHub::WriteStringFile(krocore::filesupport::File, const krocore::UTF8String &)",
                              3, "krocore.StructuredLogging", "Caught exception attempting to create and write to a file",
                              {{"exception", UTF8String(e.what())}, {"path", krocore::utility::UTF16to8(file.FullPath())}});
        if (reason) *reason = NamedReason(file, e);
        return false;
    }
    return true;
}

}  // namespace WendraLocalHub
