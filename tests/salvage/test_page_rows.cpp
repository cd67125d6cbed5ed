// The page-by-page reader of salvage on a small store of 512-byte pages:
// every object row is read from the table leaves wherever they lie, and each
// kind of damage to a cell or its overflow chain costs only that cell's row.
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PageRows.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

const uint32_t kPage = 512;
const int kSmallRows = 60;
const int kLargeRows = 3;  // rows kSmallRows.. with bodies over three overflow pages each

std::string IdOf(int row) {
    std::string id(20, '\x11');
    for (int i = 0; i < 4; ++i) id[i] = static_cast<char>(row >> (24 - 8 * i));
    return id;
}

std::string BodyOf(int row) {
    if (row >= kSmallRows) return std::string(1500, static_cast<char>('A' + row - kSmallRows));
    std::string body = "small row " + std::to_string(row);
    return body + std::string(40 - body.size(), '.');
}

// The store's table as the storage layer makes it, filled with the rows above.
void MakeStore(const fs::path& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA page_size = 512;"
                           "CREATE TABLE objects (oid BLOB PRIMARY KEY NOT NULL CHECK (length(oid) = 20),"
                           " type INTEGER NOT NULL, size INTEGER NOT NULL, data BLOB NOT NULL);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO objects VALUES (?, 3, ?, ?)", -1, &insert, nullptr), SQLITE_OK);
    for (int row = 0; row < kSmallRows + kLargeRows; ++row) {
        const std::string id = IdOf(row), body = BodyOf(row);
        sqlite3_bind_blob(insert, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 2, static_cast<sqlite3_int64>(body.size()));
        sqlite3_bind_blob(insert, 3, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ASSERT_EQ(sqlite3_close(db), SQLITE_OK);
}

uint32_t Get16(const std::string& bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 8 | static_cast<unsigned char>(bytes[at + 1]);
}

void Put32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

// Where the record of `row` starts in the table: its id is preceded by the
// record's header of five bytes, a blob of 20 bytes second (an index cell
// holds the id after a header of three).
size_t RecordOf(const std::string& bytes, int row) {
    const std::string id = IdOf(row);
    for (size_t at = bytes.find(id); at != std::string::npos; at = bytes.find(id, at + 1))
        if (at >= 5 && bytes[at - 4] == '\x34' && (bytes[at - 5] == '\x05' || bytes[at - 5] == '\x06'))
            return at - 5;
    ADD_FAILURE() << "no record of row " << row;
    return 0;
}

// The overflow pages (from 1) of large row `row`: those whose content is its body's byte.
std::vector<uint32_t> OverflowPagesOf(const std::string& bytes, int row) {
    std::vector<uint32_t> pages;
    const std::string fill(16, BodyOf(row)[0]);
    for (uint32_t page = 2; static_cast<size_t>(page) * kPage <= bytes.size(); ++page)
        if (bytes.compare(static_cast<size_t>(page - 1) * kPage + 4, fill.size(), fill) == 0) pages.push_back(page);
    EXPECT_EQ(pages.size(), 3u) << "row " << row;
    return pages;
}

struct Read {
    std::map<std::string, std::string> bodies;  // by id
    salvage::PageRowsReport report;
    uint64_t lastDone = 0, lastTotal = 0;
};

Read ReadRows(const fs::path& file) {
    Read read;
    read.report = salvage::ForEachPageRow(
        file,
        [&](const salvage::RecoveredRow& row) {
            ASSERT_NE(row.id, nullptr);
            ASSERT_TRUE(row.dataIsBlob);
            const std::string id(static_cast<const char*>(row.id), static_cast<size_t>(row.idBytes));
            const std::string body(static_cast<const char*>(row.data), static_cast<size_t>(row.dataBytes));
            EXPECT_EQ(row.type, 3);
            EXPECT_EQ(row.size, static_cast<int64_t>(body.size()));
            EXPECT_TRUE(read.bodies.emplace(id, body).second) << "read twice";
        },
        [&](uint64_t done, uint64_t total) {
            read.lastDone = done;
            read.lastTotal = total;
        });
    return read;
}

struct Damage {
    const char* what;
    // Damages the file's bytes; returns the rows whose cells it hit.
    std::function<std::set<int>(std::string& bytes)> damage;
    uint64_t undecoded;  // cells the reader must count as left out
};

TEST(PageRows, EachDamagedCellCostsOnlyItsOwnRow) {
    const std::vector<Damage> cases = {
        {"no damage", [](std::string&) { return std::set<int>{}; }, 0},
        // Rows are found on their pages, not by the tree above them.
        {"the table's root page zeroed",
         [](std::string& bytes) {
             std::fill_n(bytes.begin() + kPage, kPage, '\0');  // page 2: the table made first
             return std::set<int>{};
         },
         0},
        {"an overflow chain that loops",
         [](std::string& bytes) {
             for (const uint32_t page : OverflowPagesOf(bytes, kSmallRows)) Put32(bytes, (page - 1) * kPage, page);
             return std::set<int>{kSmallRows};
         },
         1},
        {"an overflow chain that runs past the file",
         [](std::string& bytes) {
             const uint32_t pages = static_cast<uint32_t>(bytes.size() / kPage);
             for (const uint32_t page : OverflowPagesOf(bytes, kSmallRows + 1))
                 Put32(bytes, (page - 1) * kPage, pages + 1);
             return std::set<int>{kSmallRows + 1};
         },
         1},
        {"an overflow chain that ends before its record",
         [](std::string& bytes) {
             for (const uint32_t page : OverflowPagesOf(bytes, kSmallRows + 2)) Put32(bytes, (page - 1) * kPage, 0);
             return std::set<int>{kSmallRows + 2};
         },
         1},
        {"a record whose body claims more than it holds",
         [](std::string& bytes) {
             bytes[RecordOf(bytes, 7) + 4] = '\x7c';  // a 56-byte body where 40 are
             return std::set<int>{7};
         },
         1},
        // The first cell read (the schema's, on page 1), before any record.
        {"a cell that claims no payload",
         [](std::string& bytes) {
             bytes[Get16(bytes, 100 + 8)] = '\0';  // its payload's size
             return std::set<int>{};
         },
         1},
        {"a cell pointer at the end of its page",
         [](std::string& bytes) {
             const size_t cell = RecordOf(bytes, 9) - 2;  // a payload size and a rowid of one byte each
             const size_t page = cell / kPage * kPage;
             for (uint32_t i = 0; i < Get16(bytes, page + 3); ++i)
                 if (Get16(bytes, page + 8 + 2 * i) == cell - page) {
                     bytes[page + 8 + 2 * i] = static_cast<char>((kPage - 1) >> 8);
                     bytes[page + 9 + 2 * i] = static_cast<char>((kPage - 1) & 0xff);
                 }
             return std::set<int>{9};
         },
         1},
        // A page that is not a table leaf is not read for rows.
        {"a leaf marked as an interior page",
         [](std::string& bytes) {
             const size_t page = RecordOf(bytes, 30) / kPage * kPage;
             bytes[page] = '\x05';
             std::set<int> lost;
             for (int row = 0; row < kSmallRows; ++row) {
                 const size_t at = RecordOf(bytes, row);
                 if (at >= page && at < page + kPage) lost.insert(row);
             }
             return lost;
         },
         0},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir temp;
        const fs::path file = temp.Path() / "odb.sqlite3";
        MakeStore(file);
        std::string bytes = testsupport::ReadFileBytes(file);
        ASSERT_EQ(bytes.size() % kPage, 0u);
        const std::set<int> lost = c.damage(bytes);
        testsupport::WriteFileBytes(file, bytes);

        const Read read = ReadRows(file);
        for (int row = 0; row < kSmallRows + kLargeRows; ++row) {
            const auto found = read.bodies.find(IdOf(row));
            if (lost.count(row)) {
                EXPECT_EQ(found, read.bodies.end()) << "row " << row << " was read from a damaged cell";
            } else if (found == read.bodies.end()) {
                ADD_FAILURE() << "row " << row << " was not read";
            } else {
                EXPECT_EQ(found->second, BodyOf(row)) << "row " << row;
            }
        }
        EXPECT_EQ(read.bodies.size(), static_cast<size_t>(kSmallRows + kLargeRows) - lost.size());
        EXPECT_EQ(read.report.rows, read.bodies.size());
        EXPECT_EQ(read.report.undecoded, c.undecoded);
        EXPECT_EQ(read.report.pageSize, kPage);
        EXPECT_EQ(read.report.pages, bytes.size() / kPage);
        EXPECT_EQ(read.lastDone, read.report.pages);
        EXPECT_EQ(read.lastTotal, read.report.pages);
        EXPECT_GE(read.report.others, 1u);  // the schema's own row on page 1
    }
}

// A file whose header is not SQLite's is not guessed at: the private copy
// always has one, so such a file is none of salvage's making.
TEST(PageRows, ReadsNothingOfAFileWithoutSQLitesHeader) {
    testsupport::TempDir temp;
    const fs::path file = temp.Path() / "odb.sqlite3";
    MakeStore(file);
    std::string bytes = testsupport::ReadFileBytes(file);
    std::fill_n(bytes.begin(), 16, '\0');
    testsupport::WriteFileBytes(file, bytes);
    const Read read = ReadRows(file);
    EXPECT_EQ(read.report.pageSize, 0u);
    EXPECT_EQ(read.report.pages, 0u);
    EXPECT_TRUE(read.bodies.empty());
}

}  // namespace
