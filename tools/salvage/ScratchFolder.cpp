#include "ScratchFolder.h"

#include <string>
#include <system_error>

#include "krocore/filesupport/NativeEntry.h"
#include "krocore/filesupport/NativeFile.h"

namespace fs = std::filesystem;

namespace salvage {

ScratchFolder::ScratchFolder() {
    const fs::path base = fs::temp_directory_path();
    const std::string stem = "tandrels-salvage-" + std::to_string(krocore::filesupport::CurrentProcessId()) + "-";
    for (unsigned n = 0;; ++n) {
        const fs::path candidate = base / (stem + std::to_string(n));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            mPath = candidate;
            return;
        }
        if (ec) throw fs::filesystem_error("cannot make a scratch folder", candidate, ec);
    }
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(mPath, ec);
}

void CopyFileBytes(const fs::path& from, const fs::path& to) {
    krocore::filesupport::NativeFile source = krocore::filesupport::NativeFile::OpenForReading(from);
    krocore::filesupport::NativeFile target = krocore::filesupport::NativeFile::CreateNew(to);
    static const uint64_t kChunk = 1 << 20;
    std::string buffer(kChunk, '\0');
    for (uint64_t n; (n = source.Read(&buffer[0], kChunk)) > 0;) target.Write(buffer.data(), n);
    target.Close();
}

}  // namespace salvage
