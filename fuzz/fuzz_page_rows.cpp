// Reads arbitrary bytes as a private copy, page by page, as salvage does
// where SQLite's recovery stops. However its cells, records and overflow
// chains are bent, the reader must end, touch no byte outside what it read,
// and hand on rows whose fields lie whole in the record it read.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "PageRows.h"

namespace {

void Require(bool holds) {
    if (!holds) __builtin_trap();
}

// One file of this process's own, written anew for each input, and its
// folder removed when the run ends.
class InputFile {
public:
    InputFile()
        : mFolder(std::filesystem::temp_directory_path() / ("fuzz_page_rows-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(mFolder);
    }
    ~InputFile() {
        std::error_code ec;
        std::filesystem::remove_all(mFolder, ec);
    }
    std::filesystem::path Path() const { return mFolder / "odb.sqlite3"; }

private:
    std::filesystem::path mFolder;
};

const InputFile sInput;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(sInput.Path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        Require(out.good());
    }
    uint64_t handed = 0;
    volatile unsigned char sink = 0;
    const salvage::PageRowsReport report = salvage::ForEachPageRow(
        sInput.Path(),
        [&](const salvage::RecoveredRow& row) {
            ++handed;
            Require(row.idBytes >= 0 && row.dataBytes >= 0);
            Require(row.id || row.idBytes == 0);
            Require(row.data || row.dataBytes == 0);
            Require(row.dataIsBlob || !row.data);
            // Every byte handed on is read, so that AddressSanitizer sees a field past its record.
            for (int i = 0; i < row.idBytes; ++i) sink = sink ^ static_cast<const unsigned char*>(row.id)[i];
            for (int i = 0; i < row.dataBytes; ++i) sink = sink ^ static_cast<const unsigned char*>(row.data)[i];
        },
        nullptr);
    Require(handed == report.rows);
    Require(report.leaves <= report.pages);
    if (report.pageSize != 0) Require(report.pages == (size + report.pageSize - 1) / report.pageSize);
    return 0;
}
