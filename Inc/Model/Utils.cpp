#include "Model/Utils.h"

#include <cstdint>
#include <memory>
#include <optional>

#include "krocore/config/Config.h"
#include "krocore/filesupport/ByteStream.h"
#include "krocore/logging/StructuredLogging.h"
#include "krocore/utility/FileUtils.h"

namespace WendraLocalHub {

using krocore::UTF8String;
using krocore::config::kro_exception;
using krocore::filesupport::Dir;
using krocore::filesupport::File;
using krocore::filesupport::IPlatformByteStream;
using krocore::filesupport::OPlatformByteStream;
using krocore::utility::Flags;
using krocore::utility::ImmutableString;

namespace {
const Flags<unsigned int> kStreamFlags(krocore::filesupport::kStreamBinary);
}

bool ReadStringFile(const File& file, ImmutableString& content) {
    try {
        if (!file.Exists()) {
            content = ImmutableString();
            return true;
        }
        IPlatformByteStream stream(file, kStreamFlags);
        const uint32_t length = static_cast<uint32_t>(stream.Length());
        if (length == 0) {
            content = ImmutableString();
            return true;
        }
        UTF8String buffer(length, '\0');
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

ImmutableString ReadStringFile(const File& file) {
    ImmutableString content;
    ReadStringFile(file, content);
    return content;
}

bool WriteStringFile(File file, const UTF8String& text) {
    try {
        const Dir folder = file.GetDir();
        if (!krocore::utility::FileUtils::EnsureDirectoryExists(folder.FullPath())) return false;
        file.Create(false);
        if (!file.Exists()) return false;
        OPlatformByteStream stream(file, kStreamFlags);
        const uint32_t length = static_cast<uint32_t>(text.size());
        stream.WriteBlock(reinterpret_cast<const unsigned char*>(text.data()), length);
        // Cut any tail of a longer earlier content.
        stream.Truncate(length, true);
    } catch (const kro_exception& e) {
        KRO_REPORT_STRUCTURED("bool WendraLocalHub::WriteStringFile(krocore::filesupport::File, const krocore::UTF8String &)",
                              3, "krocore.StructuredLogging", "Caught exception attempting to create and write to a file",
                              {{"exception", UTF8String(e.what())}, {"path", krocore::utility::UTF16to8(file.FullPath())}});
        return false;
    }
    return true;
}

}  // namespace WendraLocalHub
