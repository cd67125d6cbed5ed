/*
 * Damages SQLite files at chosen places and works out what a recovery of them should yield. Db
 * reaches a file through SQLite, while Pages and the byte helpers parse the raw format in memory;
 * the editors load the whole file, patch it and write it back at the same length. Page numbers
 * count from 1, as SQLite's do, and 0 stands for no page. A connection must be closed before the
 * file's bytes are read or replaced behind it, which is why several functions keep their Db in an
 * inner block.
 */
#include "salvage/SalvageFixture.h"

#include <git2.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "salvage/RecoverSQLite.h"
#include "support/ChildProcess.h"
#include "support/HubFixture.h"
#include "support/TestSupport.h"

namespace salvagetest {

namespace {

// `raw` must point at 20 bytes; the buffer has one more than the 40 hex digits for the terminating
// NUL.
std::string HexOf(const void* raw) {
    git_oid id;
    git_oid_fromraw(&id, static_cast<const unsigned char*>(raw));
    char hex[GIT_OID_HEXSZ + 1];
    git_oid_tostr(hex, sizeof hex, &id);
    return hex;
}

// Owns one connection. SQLite normally hands back a handle even when opening fails, so the message
// can be read from it and the destructor has to close it either way. Failures are recorded without
// stopping the test, since a constructor cannot use the fatal assertions.
struct Db {
    sqlite3* db = nullptr;
    explicit Db(const fs::path& path, int flags = SQLITE_OPEN_READONLY) {
        if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db);
    }
    ~Db() { sqlite3_close(db); }
    void Exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) ADD_FAILURE() << sql << ": " << error;
        sqlite3_free(error);
    }
    // Each row of `sql` whose first column is a 20-byte id, second a type and third a body.
    template <class F>
    void Rows(const char* sql, F each) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return;  // no such table
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // The pointers given to `each` last only until the next step, so a callback must copy
            // what it keeps. An empty blob arrives as a null pointer with a length of 0.
            if (sqlite3_column_type(statement, 0) != SQLITE_BLOB || sqlite3_column_bytes(statement, 0) != 20) continue;
            each(sqlite3_column_blob(statement, 0), sqlite3_column_int(statement, 1), sqlite3_column_blob(statement, 2),
                 sqlite3_column_bytes(statement, 2));
        }
        sqlite3_finalize(statement);
    }
    // The first column of the first row, or 0 when the statement fails or yields no row, so
    // callers cannot tell those cases from a stored 0.
    uint32_t Number(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        uint32_t value = 0;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            value = static_cast<uint32_t>(sqlite3_column_int64(statement, 0));
        sqlite3_finalize(statement);
        return value;
    }
};

// A failing git command is recorded but its output is still returned, so callers have to cope with
// an empty list.
std::vector<std::string> GitLines(const fs::path& gitDir, const std::vector<std::string>& args) {
    const testsupport::ProcessResult result = testsupport::RunGit(gitDir, args);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return testsupport::Lines(result.out);
}

// A database's bytes read whole, with what its header says of its pages.
struct Pages {
    std::string bytes;
    uint32_t size = 0;
    uint32_t usable = 0;
    explicit Pages(const fs::path& database) : bytes(testsupport::ReadFileBytes(database)) {
        // The header keeps the page size in two bytes, which cannot hold 65536; the value 1 stands
        // for it. Byte 20 counts the bytes reserved at the end of each page, which no cell or
        // overflow content may use.
        size = Get16(16);
        if (size == 1) size = 65536;
        usable = size - static_cast<unsigned char>(bytes.at(20));
    }
    uint32_t Count() const { return static_cast<uint32_t>(bytes.size() / size); }
    // Where the b-tree header of `page` starts; page 1's follows the file header.
    size_t Header(uint32_t page) const { return static_cast<size_t>(page - 1) * size + (page == 1 ? 100 : 0); }
    // Offsets stored in a page count from here, on page 1 too, although its b-tree header only
    // begins 100 bytes later.
    size_t Start(uint32_t page) const { return static_cast<size_t>(page - 1) * size; }
    // The cast keeps bytes from 0x80 up from turning negative where char is signed; at() throws
    // when damage leads past the end of the file.
    uint32_t Byte(size_t at) const { return static_cast<unsigned char>(bytes.at(at)); }
    uint32_t Get16(size_t at) const { return Byte(at) << 8 | Byte(at + 1); }
    uint32_t Get32(size_t at) const { return Get16(at) << 16 | Get16(at + 2); }
    void Put32(size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<char>(value >> (24 - 8 * i));
    }
    // Reads a big-endian varint of one to nine bytes and moves `at` past it, so successive calls
    // read successive fields. The bytes 0x90 0x34 give 0x10 << 7 | 0x34 = 2,100. A ninth byte has
    // no continuation bit and adds all eight of its bits.
    uint64_t Varint(size_t& at) const {
        uint64_t value = 0;
        for (int i = 0; i < 9; ++i) {
            const uint32_t byte = Byte(at++);
            if (i == 8) return value << 8 | byte;
            value = value << 7 | (byte & 0x7f);
            if (!(byte & 0x80)) break;
        }
        return value;
    }
    // The cell pointers of a b-tree page, in their order.
    std::vector<size_t> Cells(uint32_t page) const {
        const size_t header = Header(page);
        const uint32_t type = Byte(header);
        // Interior pages (0x02 index, 0x05 table) have a header four bytes longer than a leaf's,
        // for the right-most child pointer.
        const size_t array = header + (type == 0x02 || type == 0x05 ? 12 : 8);
        std::vector<size_t> cells;
        for (uint32_t i = 0; i < Get16(header + 3); ++i) cells.push_back(Start(page) + Get16(array + 2 * i));
        return cells;
    }
};

}  // namespace

std::map<std::string, int> StoreObjects(const fs::path& database) {
    std::map<std::string, int> objects;
    Db db(database);
    db.Rows("SELECT oid, type, data FROM objects",
            [&](const void* id, int type, const void*, int) { objects[HexOf(id)] = type; });
    return objects;
}

std::set<std::string> ReferenceRecovery(const fs::path& database) {
    testsupport::TempDir temp;
    const fs::path copy = temp.Path() / "copy.sqlite3";
    const fs::path out = temp.Path() / "recovered.sqlite3";
    // Recovery runs on a copy, so the damaged file stays as it is for the test; a journal beside
    // it is not taken along.
    fs::copy_file(database, copy);
    char error[256] = {};
    std::set<std::string> ids;
    // A file SQLite cannot open reads back nothing; that is the reference then.
    if (tandrels_recover_database(copy.c_str(), out.c_str(), 0, nullptr, nullptr, nullptr, nullptr, error, sizeof error) != 0) return ids;
    Db db(out);
    const auto check = [&](const void* id, int type, const void* data, int bytes) {
        git_oid computed;
        // Git's object types run from 1 (commit) to 4 (tag). An empty body comes as a null
        // pointer, so the hash is given an empty string instead.
        if (type < 1 || type > 4 ||
            git_odb_hash(&computed, bytes > 0 ? data : "", static_cast<size_t>(bytes), static_cast<git_object_t>(type)) != 0)
            return;
        // A row counts only if its content still hashes to its id, which drops bodies that were
        // damaged or joined wrongly. The set keeps an id found in both tables once.
        if (std::memcmp(computed.id, id, 20) == 0) ids.insert(HexOf(id));
    };
    db.Rows("SELECT oid, type, data FROM objects", check);
    db.Rows("SELECT c0, c1, c3 FROM lost_and_found WHERE nfield = 4", check);
    return ids;
}

uint32_t PageSize(const fs::path& database) { return Db(database).Number("PRAGMA page_size"); }

uint32_t RootPageOfObjects(const fs::path& database) {
    return Db(database).Number("SELECT rootpage FROM sqlite_master WHERE name = 'objects'");
}

void OverwriteBytes(const fs::path& file, uint64_t offset, uint64_t count, bool random) {
    std::mt19937 generator(static_cast<unsigned>(offset + count));  // the same bytes every run
    std::string bytes(count, '\0');
    if (random)
        for (char& c : bytes) c = static_cast<char>(generator() & 0xff);
    // Opening for both input and output keeps the existing content; output alone would truncate
    // the file.
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    stream.seekp(static_cast<std::streamoff>(offset));
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(stream.good()) << file;
}

// The product is taken in 64 bits. With 4,096-byte pages, firstPage 3 and count 2 cover 8,192
// bytes from offset 8,192. firstPage must be at least 1.
void OverwritePages(const fs::path& database, uint32_t firstPage, uint32_t count, uint32_t pageSize, bool random) {
    OverwriteBytes(database, static_cast<uint64_t>(firstPage - 1) * pageSize, static_cast<uint64_t>(count) * pageSize,
                   random);
}

uint32_t BendRecord(const fs::path& database, uint64_t claimed) {
    Pages file(database);
    // Every table leaf but page 1 (the schema's) is the objects table's.
    std::vector<uint32_t> leaves;
    for (uint32_t page = 2; page <= file.Count(); ++page)
        if (file.Byte(file.Header(page)) == 0x0d) leaves.push_back(page);
    EXPECT_GT(leaves.size(), 2u) << database;
    if (leaves.size() < 3) return 0;
    // The list is in file order, so with seven leaves this takes the fourth.
    const uint32_t page = leaves[leaves.size() / 2];
    // The cell nearest the page's cell area start: what follows it on the
    // page is enough for any local part SQLite may then compute.
    const std::vector<size_t> cells = file.Cells(page);
    const size_t cell = cells.empty() ? file.Start(page + 1) : *std::min_element(cells.begin(), cells.end());
    // A varint of SQLite's: seven bits a byte, the most significant first.
    std::vector<unsigned char> varint;
    // Splits off the low seven bits first and puts each later group in front: 2,100 gives 0x34,
    // then 0x10 before it, and the next line marks all but the last byte as continued, making 0x90
    // 0x34. The empty() test makes 0 yield one byte.
    for (uint64_t rest = claimed; varint.empty() || rest; rest >>= 7) varint.insert(varint.begin(), rest & 0x7f);
    for (size_t i = 0; i + 1 < varint.size(); ++i) varint[i] |= 0x80;
    // Nothing is shifted: a varint longer than the old one runs on over the rowid and the start of
    // the record.
    std::copy(varint.begin(), varint.end(), file.bytes.begin() + static_cast<std::ptrdiff_t>(cell));
    testsupport::WriteFileBytes(database, file.bytes);
    return page;
}

std::vector<InteriorPage> InteriorPagesOf(const fs::path& database, uint32_t root) {
    const Pages file(database);
    std::vector<InteriorPage> interior;
    std::set<uint32_t> seen;
    std::vector<InteriorPage> next{{root, 0}};
    while (!next.empty()) {
        const InteriorPage at = next.back();
        next.pop_back();
        // Skips null pointers, pointers past the file and pages already visited, so the walk ends
        // even on a tree that loops; a page reached twice keeps its first parent.
        if (at.page == 0 || at.page > file.Count() || !seen.insert(at.page).second) continue;
        const size_t header = file.Header(at.page);
        if (file.Byte(header) != 0x05) continue;
        interior.push_back(at);
        // Walked so that the root comes first and each child after its parent.
        next.push_back({file.Get32(header + 8), at.page});
        const std::vector<size_t> cells = file.Cells(at.page);
        // The stack pops the last entry first, so pushing the right-most child first and the cells
        // backwards visits children from left to right.
        for (auto cell = cells.rbegin(); cell != cells.rend(); ++cell) next.push_back({file.Get32(*cell), at.page});
    }
    EXPECT_FALSE(interior.empty()) << "page " << root << " of " << database << " is not a table's interior page";
    return interior;
}

void PointChild(const fs::path& database, uint32_t page, int cell, uint32_t target) {
    Pages file(database);
    ASSERT_EQ(file.Byte(file.Header(page)), 0x05u) << page;
    const std::vector<size_t> cells = file.Cells(page);
    ASSERT_LT(cell, static_cast<int>(cells.size())) << page;
    // Both places hold a four-byte child page number: the header's for a negative `cell`,
    // otherwise the first field of that cell, counted in key order.
    file.Put32(cell < 0 ? file.Header(page) + 8 : cells[static_cast<size_t>(cell)], target);
    testsupport::WriteFileBytes(database, file.bytes);
}

uint32_t LoopOverflowChain(const fs::path& database, bool toItself) {
    Pages file(database);
    const int64_t u = file.usable;
    // SQLite's limits for a table leaf: a payload up to `most` bytes stays wholly on the page, and
    // a longer one keeps at least `least` there. With 4,096 usable bytes they are 4,061 and 489.
    const int64_t most = u - 35, least = (u - 12) * 32 / 255 - 23;
    // The first chain of three pages or more from the middle of the file on.
    for (uint32_t page = file.Count() / 2; page <= file.Count(); ++page) {
        if (file.Byte(file.Header(page)) != 0x0d) continue;
        for (size_t cell : file.Cells(page)) {
            const int64_t payload = static_cast<int64_t>(file.Varint(cell));
            file.Varint(cell);  // the rowid
            if (payload <= most) continue;
            // An overflow page carries u - 4 bytes of content, and the local part is sized so that
            // the last one is full if it fits. For u = 4,096 and a payload of 14,000, k = 489 +
            // 13,511 % 4,092 = 1,724, leaving 12,276 bytes, exactly three pages.
            const int64_t k = least + (payload - least) % (u - 4);
            const int64_t local = k <= most ? k : least;
            // The two Varint calls have moved `cell` to the start of the payload; the first
            // overflow page's number follows the local part.
            std::vector<uint32_t> chain{file.Get32(cell + static_cast<size_t>(local))};
            while (chain.size() < 3 && chain.back() != 0 && chain.back() <= file.Count())
                chain.push_back(file.Get32(file.Start(chain.back())));
            if (chain.size() < 3 || chain[2] == 0 || chain[2] > file.Count()) continue;
            // An overflow page begins with the number of the next one, so only the link changes
            // and the content stays.
            file.Put32(file.Start(chain[2]), toItself ? chain[2] : chain[0]);
            testsupport::WriteFileBytes(database, file.bytes);
            return chain[2];
        }
    }
    ADD_FAILURE() << "no overflow chain of three pages in the second half of " << database;
    return 0;
}

uint32_t LoopFreelist(const fs::path& database) {
    {
        Db db(database, SQLITE_OPEN_READWRITE);
        EXPECT_EQ(db.Number("PRAGMA auto_vacuum"), 0u) << "a dropped table's pages would leave the file";
        // With 4,096-byte pages each row of 3,000 bytes needs a leaf of its own, so dropping the
        // table frees at least 40 pages.
        db.Exec("CREATE TABLE filler(x);"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
                "INSERT INTO filler SELECT randomblob(3000) FROM n;"
                "DROP TABLE filler;");
    }
    Pages file(database);
    // The file header holds the first trunk page at offset 32 and the number of free pages at 36.
    const uint32_t trunk = file.Get32(32);
    EXPECT_GT(file.Get32(36), 10u) << "free pages of " << database;
    if (trunk == 0 || trunk > file.Count()) {
        ADD_FAILURE() << "no freelist in " << database;
        return 0;
    }
    // A trunk page starts with the number of the next trunk; its list of free leaves and the
    // header's count are left alone.
    file.Put32(file.Start(trunk), trunk);
    testsupport::WriteFileBytes(database, file.bytes);
    return trunk;
}

uint32_t OrphanWideRecord(const fs::path& database) {
    const uint32_t root = RootPageOfObjects(database);
    std::string bytes = testsupport::ReadFileBytes(database);
    const auto byteAt = [&](size_t at) { return static_cast<unsigned char>(bytes.at(at)); };
    const auto get16 = [&](size_t at) { return uint32_t(byteAt(at)) << 8 | byteAt(at + 1); };
    uint32_t size = get16(16);
    if (size == 1) size = 65536;
    const size_t top = static_cast<size_t>(root - 1) * size;
    const uint32_t children = get16(top + 3);
    EXPECT_EQ(byteAt(top), 0x05) << "the root of objects is no interior page: " << database;
    EXPECT_GE(children, 2u) << database;
    if (byteAt(top) != 0x05 || children < 2) return 0;
    // An interior cell starts with its child's page number.
    const size_t orphanCell = top + get16(top + 12 + 2 * (children / 2));
    // The cell pointers follow the 12-byte header. With five cells, cell 2 is orphaned and cell 1
    // supplies the number to put in its place; at least two cells are needed so that this index
    // does not go below 0.
    const size_t beforeCell = top + get16(top + 12 + 2 * (children / 2 - 1));
    const uint32_t orphan = get16(orphanCell) << 16 | get16(orphanCell + 2);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(beforeCell), 4,
                bytes.begin() + static_cast<std::ptrdiff_t>(orphanCell));
    const size_t leaf = static_cast<size_t>(orphan - 1) * size;
    // Counted before the page is replaced, since the return value is how many rows the orphaned
    // leaf held.
    const uint32_t rows = byteAt(leaf) == 0x0d ? get16(leaf + 3) : 0;
    EXPECT_GT(rows, 0u) << "page " << orphan << " is no leaf: " << database;
    // The cell: its payload's size (2,100) and rowid, then the record: its
    // header's size (2,100) and a NULL field a byte, with no body.
    const std::string cell = std::string("\x90\x34\x01\x90\x34", 5) + std::string(2098, '\0');
    // The cell goes at the end of the page: 2,103 bytes on a 4,096-byte page start at 1,993. Pages
    // of 2,048 bytes are too small for it.
    const uint32_t start = size - static_cast<uint32_t>(cell.size());
    std::string page(size, '\0');
    page[0] = '\x0d';
    page[4] = 1;  // one cell
    // Bytes 5 and 6 say where the cell content begins and 8 and 9 are the only cell pointer; with
    // one cell both are `start`.
    page[5] = page[8] = static_cast<char>(start >> 8);
    page[6] = page[9] = static_cast<char>(start & 0xff);
    page.replace(start, cell.size(), cell);
    bytes.replace(leaf, size, page);
    testsupport::WriteFileBytes(database, bytes);
    return rows;
}

void ChangePageSize(const fs::path& database, uint32_t size) {
    {
        Db db(database, SQLITE_OPEN_READWRITE);
        // The new page size takes effect only when VACUUM rebuilds the file. That may move the
        // table's root, so page numbers read earlier no longer hold.
        db.Exec(("PRAGMA page_size = " + std::to_string(size) + "; VACUUM;").c_str());
    }
    ASSERT_EQ(PageSize(database), size);
}

void ChangeRows(const fs::path& database, const char* sql) {
    Db db(database, SQLITE_OPEN_READWRITE);
    db.Exec(sql);
    // sqlite3_changes counts the rows of the latest INSERT, UPDATE or DELETE, so that statement
    // has to come last in `sql`.
    ASSERT_GT(sqlite3_changes(db.db), 0) << "no row matched: " << sql;
}

void LeaveHotJournal(const fs::path& database) {
    const fs::path journal = database.string() + "-journal";
    const fs::path imageDb = database.string() + ".image", imageJournal = journal.string() + ".image";
    {
        Db db(database, SQLITE_OPEN_READWRITE);
        // A cache of a few pages makes SQLite write changed pages into the
        // file before the transaction ends, as a large one does.
        db.Exec("PRAGMA cache_size = 2; BEGIN; DELETE FROM objects WHERE rowid % 2 = 0;");
        ASSERT_TRUE(fs::exists(journal));
        // Both files are copied while the transaction is open, because ROLLBACK restores the
        // database and ends the journal's use.
        fs::copy_file(database, imageDb);
        fs::copy_file(journal, imageJournal);
        db.Exec("ROLLBACK");
    }
    // Done once the connection is closed, so the next one to open the store finds the half-written
    // file with its journal.
    fs::rename(imageDb, database);
    fs::rename(imageJournal, journal);
}

void LeaveDamagedHotJournal(const fs::path& database) {
    LeaveHotJournal(database);
    const fs::path journal = database.string() + "-journal";
    const uint64_t size = fs::file_size(journal);
    // Subtracting covers an odd size to its end: of 1,001 bytes, 501 are overwritten from offset
    // 500, and the length stays.
    OverwriteBytes(journal, size / 2, size - size / 2, true);
}

std::string ExpectedProduction(const fs::path& originalGit, const std::string& oldValue,
                               const std::set<std::string>& kept) {
    const auto whole = [&](const std::string& commit) {
        if (!kept.count(commit)) return false;
        const std::vector<std::string> tree = GitLines(originalGit, {"rev-parse", commit + "^{tree}"});
        // ls-tree does not list the commit's own root tree, so that one is checked apart; -r -t
        // below lists files and subtrees at every depth.
        if (tree.empty() || !kept.count(tree[0])) return false;
        for (const std::string& entry : GitLines(originalGit, {"ls-tree", "-r", "-t", commit})) {
            // "<mode> <type> <id>\t<name>"
            std::istringstream fields(entry);
            std::string mode, type, id;
            fields >> mode >> type >> id;
            if (!kept.count(id)) return false;
        }
        return true;
    };
    std::string id = oldValue;
    for (;;) {
        if (whole(id)) return id;
        // A commit that was kept but lacks part of its tree passes the walk on to its first
        // parent; a lost commit ends it and leaves the choice to the search by date.
        if (!kept.count(id)) break;
        const std::vector<std::string> parent = GitLines(originalGit, {"rev-list", "--parents", "-n", "1", id});
        std::istringstream fields(parent.empty() ? std::string() : parent[0]);
        std::string self, first;
        // The line holds the commit followed by its parents, so the second field is the first
        // parent and stays empty for a root commit.
        fields >> self >> first;
        if (first.empty()) break;
        id = first;
    }
    // Newest first, so the first whole one is the latest.
    for (const std::string& line : GitLines(originalGit, {"log", "--all", "--format=%H", "--date-order"}))
        if (whole(line)) return line;
    return std::string();
}

MeasuredRun RunMeasured(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
    // GNU time waits for the program from a process of its own: a child of
    // this one would start with this process's peak as its own (Linux
    // carries it over at exec), which the tests before may have made large.
    testsupport::TempDir temp;
    const fs::path peak = temp.Path() / "peak";
    // %M is the peak resident set in KiB; -o sends it to a file, so it does not mix with the
    // program's own error output.
    std::vector<std::string> timed{"/usr/bin/time", "-f", "%M", "-o", peak.string()};
    timed.insert(timed.end(), argv.begin(), argv.end());
    const testsupport::ProcessResult result = testsupport::RunProcess(timed, "", env);
    MeasuredRun run;
    run.exitStatus = result.exitStatus;
    run.out = result.out;
    run.err = result.err;
    // "Command exited with non-zero status N" comes first when it failed.
    const std::vector<std::string> lines = testsupport::Lines(testsupport::ReadFileBytes(peak));
    EXPECT_FALSE(lines.empty()) << result.err;
    if (!lines.empty()) run.peakKiB = std::stoull(lines.back());
    return run;
}

std::string LineStarting(const std::string& text, const std::string& prefix) {
    // rfind from position 0 can match only at the start of the line, so this tests for a prefix
    // without searching further.
    for (const std::string& line : testsupport::Lines(text))
        if (line.rfind(prefix, 0) == 0) return line;
    return std::string();
}

}  // namespace salvagetest
