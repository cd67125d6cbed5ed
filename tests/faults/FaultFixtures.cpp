#include "faults/FaultFixtures.h"

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

namespace faults {

namespace fs = std::filesystem;

using testsupport::Exists;
using testsupport::ReadFileBytes;
using testsupport::StoreState;

const char* const kRecoverAll = "no\nyes\nno\n\n";
const char* const kRecoverAllAndUpgrade = "no\nyes\nyes\n\n";

namespace {

// The bytes of a regular file; a link, FIFO or folder holds none of the
// project's own (and reading a FIFO would block).
std::optional<std::string> ReadIfPresent(const fs::path& p) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(p, ec))) return std::nullopt;
    return ReadFileBytes(p);
}

std::string Describe(const std::optional<std::string>& bytes) {
    if (!bytes) return "absent";
    std::ostringstream out;
    out << bytes->size() << " bytes";
    if (bytes->size() <= 80) out << " \"" << *bytes << "\"";
    return out.str();
}

// The original bytes of `own` are in `own` or in `aside`.
void ExpectKept(const fs::path& project, const char* own, const char* aside, const std::string& original) {
    const auto ownBytes = ReadIfPresent(project / own);
    const auto asideBytes = ReadIfPresent(project / aside);
    EXPECT_TRUE(ownBytes == original || asideBytes == original)
        << project << ": the original \"" << own << "\" (" << Describe(original) << ") is lost; \"" << own
        << "\": " << Describe(ownBytes) << ", \"" << aside << "\": " << Describe(asideBytes);
}

}  // namespace

ProjectRecord RecordProject(const fs::path& project) {
    ProjectRecord record;
    record.sync = ReadFileBytes(project / "sync.sqlite3");
    record.deleted = ReadIfPresent(project / "deleted");
    record.version = ReadIfPresent(project / "version");
    record.store = testsupport::ShowStore(project);
    return record;
}

void ExpectOriginalBytesKept(const fs::path& project, const ProjectRecord& before) {
    ExpectKept(project, "sync.sqlite3", "pre_recovery_sync.sqlite3", before.sync);
    if (before.deleted) ExpectKept(project, "deleted", "pre_recovery_deleted", *before.deleted);
    if (before.version) {
        ExpectKept(project, "version", "pre_recovery_version", *before.version);
    } else if (Exists(project / "pre_recovery_version")) {
        // No earlier "version": the backup can only be empty.
        EXPECT_EQ(ReadFileBytes(project / "pre_recovery_version"), "") << project;
    }
}

int RecoveryMarks(const std::string& name) {
    int marks = 0;
    for (size_t at = name.find("(Recovered "); at != std::string::npos; at = name.find("(Recovered ", at + 1)) ++marks;
    return marks;
}

const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::ToBeRecovered: return "still to be recovered";
        case Outcome::Recovered: return "recovered";
        case Outcome::SetAside: return "set aside";
    }
    return "?";
}

Outcome ExpectConsistentState(const fs::path& project, const ProjectRecord& before) {
    SCOPED_TRACE(project.string());
    ExpectOriginalBytesKept(project, before);
    const StoreState after = testsupport::ShowStore(project);
    const std::string oldName = testsupport::PropertyString(before.store.properties, "name");
    const std::string name = testsupport::PropertyString(after.properties, "name");
    EXPECT_LE(RecoveryMarks(name), 1) << name;
    EXPECT_EQ(after.head, after.production);

    if (after.production != before.store.production) {
        // Exactly one commit above the old head, with the name recovered once.
        EXPECT_EQ(after.parents, 1);
        EXPECT_EQ(after.parent, before.store.production);
        EXPECT_EQ(RecoveryMarks(name), 1) << name;
        EXPECT_EQ(name.rfind(oldName + " (Recovered ", 0), 0u) << name;
        EXPECT_EQ(after.message.rfind("Tandrels Recovery (Recovered: ", 0), 0u) << after.message;
        EXPECT_FALSE(Exists(project / "sync.sqlite3"));
        EXPECT_TRUE(Exists(project / "pre_recovery_sync.sqlite3"));
        if (before.deleted) {
            EXPECT_FALSE(Exists(project / "deleted"));
        }
        // The info file tells the name that was committed.
        const auto info = ReadIfPresent(project / "recovery_info.txt");
        EXPECT_TRUE(info && info->find("\nNew project name: " + name + "\n") != std::string::npos)
            << "recovery_info.txt: " << Describe(info) << ", committed name: " << name;
        return Outcome::Recovered;
    }
    // Not recovered: the store is exactly as it was.
    EXPECT_EQ(after.properties, before.store.properties);
    EXPECT_EQ(after.message, before.store.message);
    if (Exists(project / "pre_recovery_sync.sqlite3")) return Outcome::SetAside;
    EXPECT_TRUE(Exists(project / "sync.sqlite3"));
    return Outcome::ToBeRecovered;
}

TmpfsMount::TmpfsMount(const fs::path& where, uint64_t bytes)
    : mWhere(where), mFailedBefore(testing::Test::HasFailure()) {
    if (geteuid() != 0) {
        mError = "mounting a tmpfs needs root";
        return;
    }
    fs::create_directories(where);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        mError = std::string("mount -t tmpfs failed: ") + std::strerror(errno);
        return;
    }
    mMounted = true;
}

bool TmpfsMount::RemountReadOnly() {
    if (::mount("tmpfs", mWhere.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0) return true;
    mError = std::string("mount -o remount,ro failed: ") + std::strerror(errno);
    return false;
}

TmpfsMount::~TmpfsMount() {
    if (!mMounted) return;
    if (testing::Test::HasFailure() && !mFailedBefore) {
        std::error_code ec;
        const fs::path copy = mWhere.string() + ".at-failure";
        fs::copy(mWhere, copy, fs::copy_options::recursive, ec);
        std::cerr << "Copied the failed test's tmpfs to " << copy << std::endl;
    }
    if (::umount(mWhere.c_str()) != 0) ::umount2(mWhere.c_str(), MNT_DETACH);
}

bool FillUpTo(const fs::path& dir, uint64_t freeBlocks, std::string& error) {
    const fs::path filler = dir / "filler";
    auto available = [&](uint64_t& blocks, uint64_t& blockSize) {
        struct statvfs st;
        if (::statvfs(dir.c_str(), &st) != 0) return false;
        blocks = st.f_bavail;
        blockSize = st.f_frsize;
        return true;
    };
    uint64_t blocks = 0, blockSize = 0;
    // The file's own blocks are not all the space it costs: measure and correct.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (!available(blocks, blockSize)) {
            error = std::string("statvfs failed: ") + std::strerror(errno);
            return false;
        }
        if (blocks == freeBlocks) return true;
        std::error_code ec;
        const uint64_t size = fs::exists(filler) ? fs::file_size(filler) : 0;
        const uint64_t excess = blocks > freeBlocks ? (blocks - freeBlocks) * blockSize : 0;
        const uint64_t shortfall = blocks < freeBlocks ? (freeBlocks - blocks) * blockSize : 0;
        if (shortfall > size) {
            error = "the file system has only " + std::to_string(blocks) + " free blocks";
            return false;
        }
        if (shortfall > 0) {
            fs::resize_file(filler, size - shortfall, ec);
            continue;
        }
        std::ofstream out(filler, std::ios::binary | std::ios::app);
        const std::vector<char> zeros(static_cast<size_t>(blockSize), '\0');
        for (uint64_t written = 0; written < excess; written += blockSize)
            out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
        out.close();
    }
    error = "free space did not settle at " + std::to_string(freeBlocks) + " blocks (now " + std::to_string(blocks) +
            ")";
    return false;
}

}  // namespace faults
