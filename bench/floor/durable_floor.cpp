// The durable-work floor of one recovery: only the work that no recovery can
// avoid, each step made durable before the next relies on it, and nothing
// else. For every project folder of the hub given: one small file written and
// synced; two renames (the file onto its name, the sync database aside) and
// the folder synced; one SQLite transaction of three rows at synchronous=FULL
// (rollback journal, as the stores use) with the repository folder synced after
// the journal goes; the branch written through its lock file, synced, renamed
// and its folder synced. bench/run times it over the same hub as the tool.
//
//   tandrels-durable-floor HUB_DIR
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool Fail(const std::string& what) {
    std::fprintf(stderr, "tandrels-durable-floor: %s: %s\n", what.c_str(), std::strerror(errno));
    return false;
}

bool SyncPath(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return Fail("open " + path.string());
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced || Fail("fsync " + path.string());
}

bool WriteSynced(const fs::path& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return Fail("create " + path.string());
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
    ::close(fd);
    return written || Fail("write " + path.string());
}

bool Rename(const fs::path& from, const fs::path& to) {
    return std::rename(from.c_str(), to.c_str()) == 0 || Fail("rename " + from.string());
}

bool ThreeRows(const fs::path& database) {
    sqlite3* db = nullptr;
    bool done = sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    const char* sql =
        "PRAGMA synchronous=FULL; BEGIN IMMEDIATE;"
        "INSERT INTO objects VALUES (randomblob(20), 3, 16, randomblob(16));"
        "INSERT INTO objects VALUES (randomblob(20), 2, 16, randomblob(16));"
        "INSERT INTO objects VALUES (randomblob(20), 1, 16, randomblob(16));"
        "COMMIT;";
    done = done && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!done) std::fprintf(stderr, "tandrels-durable-floor: %s: %s\n", database.c_str(), sqlite3_errmsg(db));
    sqlite3_close(db);
    return done;
}

bool Recover(const fs::path& project) {
    const fs::path git = project / "git";
    const fs::path heads = git / "refs" / "heads";
    return WriteSynced(project / "info.partial", "a small record of the recovery\n") &&
           Rename(project / "info.partial", project / "recovery_info.txt") &&
           Rename(project / "sync.sqlite3", project / "pre_recovery_sync.sqlite3") &&
           SyncPath(project, O_RDONLY | O_DIRECTORY) && ThreeRows(git / "odb.sqlite3") &&
           SyncPath(git, O_RDONLY | O_DIRECTORY) &&
           WriteSynced(heads / "production.lock", std::string(40, '0') + "\n") &&
           Rename(heads / "production.lock", heads / "production") && SyncPath(heads, O_RDONLY | O_DIRECTORY);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tandrels-durable-floor HUB_DIR\n");
        return 2;
    }
    std::vector<fs::path> projects;
    for (const auto& entry : fs::directory_iterator(argv[1]))
        if (entry.is_directory() && fs::exists(entry.path() / "sync.sqlite3")) projects.push_back(entry.path());
    for (const fs::path& project : projects)
        if (!Recover(project)) return 1;
    std::printf("%zu\n", projects.size());
    return 0;
}
