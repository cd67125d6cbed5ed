/*
 * Builds project folders on disk from a ProjectOptions: MakeHub makes a numbered series of them by
 * calling MakeProject once per number. MakeProject settles the properties text and the head time
 * first, hands them to WriteSampleStore, and then adds the database and the marker files the
 * options ask for. The helpers throw std::runtime_error when a file cannot be read or written, and
 * nothing here removes what was made before the failure.
 */
#include "SampleProject.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "SampleProperties.h"
#include "SampleStore.h"
#include "krostorage/SQLiteFile.h"
#include "projectfolder/Layout.h"

namespace fs = std::filesystem;

namespace hub {

namespace {

std::string ReadWholeFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.u8string());
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + file.u8string());
    return bytes;
}

void WriteWholeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the one test below covers a failed open, write or flush.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + file.u8string());
}

}  // namespace

void MakeSyncDatabase(const fs::path& file) {
    const char* sql =
        "CREATE TABLE sync_state (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);"
        "INSERT INTO sync_state VALUES ('cloudState', 'synchronised'), ('revision', '42');";
    std::string error;
    if (!krostorage::git::CreateSQLiteFile(file.u8string(), sql, error))
        throw std::runtime_error("cannot create " + file.u8string() + ": " + error);
}

void MakeProject(const fs::path& projectDir, const ProjectOptions& options) {
    fs::create_directories(projectDir);
    StoreContent content;
    // A properties file replaces the generated text whole: name and description then have no
    // effect.
    content.properties = options.propertiesFile
                             ? ReadWholeFile(fs::u8path(*options.propertiesFile))
                             : SamplePropertiesText(options.name.value_or("Sample Project"), options.description);
    content.headTime = options.time.value_or(static_cast<int64_t>(std::time(nullptr)));
    content.history = options.history;
    content.historyBytes = options.historyBytes;
    WriteSampleStore(projectDir / projectfolder::kGit, content);

    if (options.sync) MakeSyncDatabase(projectDir / projectfolder::kSync);
    // The file is made with no bytes in it.
    if (options.deleted) WriteWholeFile(projectDir / projectfolder::kDeleted, std::string());
    if (options.versionText) WriteWholeFile(projectDir / projectfolder::kVersion, *options.versionText);
}

void MakeHub(const fs::path& hubDir, uint64_t projects, uint64_t betaEvery, const ProjectOptions& options) {
    fs::create_directories(hubDir);
    const std::string prefix = options.name.value_or("Project");
    for (uint64_t i = 1; i <= projects; ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "%05llu", static_cast<unsigned long long>(i));
        // With 7 projects and betaEvery 3, numbers 3 and 6 are beta; the test for 0 also keeps the
        // remainder from dividing by zero.
        const bool beta = betaEvery > 0 && i % betaEvery == 0;
        // A copy per project, so only the name differs: a given time, history or properties file
        // applies to each project alike.
        ProjectOptions project = options;
        project.name = prefix + " " + number;
        MakeProject(hubDir / ("Project-" + std::string(number) + (beta ? projectfolder::kBetaExtension : projectfolder::kCurrentExtension)), project);
    }
}

}  // namespace hub
