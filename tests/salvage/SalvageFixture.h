// Fixtures of the salvage tests: damage done to a store's file as a disk or a
// killed writer would do it, SQLite's own recovery of the same file as the
// reference (the recover API of salvage's private SQLite, run directly), and
// what the original store's history says production should move to.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace salvagetest {

namespace fs = std::filesystem;

// Object ids (hex) -> type, read from a sound store's database.
std::map<std::string, int> StoreObjects(const fs::path& database);

// The ids (hex) of the distinct rows SQLite's own recovery reads back from
// a copy of `database` whose id is the hash of their type and body.
std::set<std::string> ReferenceRecovery(const fs::path& database);

uint32_t PageSize(const fs::path& database);
uint32_t RootPageOfObjects(const fs::path& database);  // read before the damage
void OverwritePages(const fs::path& database, uint32_t firstPage, uint32_t count, uint32_t pageSize, bool random);
void OverwriteBytes(const fs::path& file, uint64_t offset, uint64_t count, bool random);
// Rewrites in place the payload size of a cell of a table-leaf page in the
// middle of the file so that it claims `claimed` bytes, as bits flipped on
// the disk might. Returns the page.
uint32_t BendRecord(const fs::path& database, uint64_t claimed);
// The interior pages of the table b-tree whose root is `root`, each with
// its parent (0 for the root), the root first, found by reading page types.
struct InteriorPage {
    uint32_t page;
    uint32_t parent;
};
std::vector<InteriorPage> InteriorPagesOf(const fs::path& database, uint32_t root);
// Makes the child pointer `cell` of the interior page `page` (-1: its
// right-most pointer) name `target`.
void PointChild(const fs::path& database, uint32_t page, int cell, uint32_t target);
// Makes an overflow chain of a row in the middle of the file loop: the next
// pointer of its third page names that page itself, or the chain's first
// page. Returns the looping page.
uint32_t LoopOverflowChain(const fs::path& database, bool toItself);
// Gives the store free pages (a table filled and dropped) and makes the
// freelist's first trunk page name itself as the next trunk. Returns it.
uint32_t LoopFreelist(const fs::path& database);
// Makes a leaf of the objects table a page no tree reaches (the table's
// root names the leaf before it in its place) and writes over it a leaf of
// one record of 2,098 fields, more than a table of SQLite's may have
// columns: SQLite's recovery, making its table of orphaned rows as wide as
// the widest, stops there. Returns how many rows the leaf held.
uint32_t OrphanWideRecord(const fs::path& database);
// Rewrites the database with pages of `size` bytes (VACUUM).
void ChangePageSize(const fs::path& database, uint32_t size);
// Runs `sql` on the database, as a damaging hand would; it must change a row.
void ChangeRows(const fs::path& database, const char* sql);

// Leaves what a writer killed inside a transaction leaves: pages of a
// transaction that deletes every other row written into the file, and the
// journal that would roll them back beside it, whose second half is then
// overwritten with random bytes.
// The store and its journal as a writer killed in the middle of a large
// transaction leaves them: half its changes in the file, the journal whole.
void LeaveHotJournal(const fs::path& database);
// The same with the journal's second half overwritten.
void LeaveDamagedHotJournal(const fs::path& database);

// The commit production should move to, from the history of the exported
// original `originalGit` and the ids `kept`: walking back from `oldValue` by
// first parents, the first whose whole tree was kept; when that walk meets a
// commit that was lost first, the kept whole commit with the latest time.
std::string ExpectedProduction(const fs::path& originalGit, const std::string& oldValue,
                               const std::set<std::string>& kept);

// What a program run as a child did (`env` set on top of this process's
// environment), and the most memory it held: its peak resident set, KiB.
struct MeasuredRun {
    int exitStatus = -1;
    std::string out;
    std::string err;
    uint64_t peakKiB = 0;
};
MeasuredRun RunMeasured(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);

// The first line of `text` starting with `prefix`; empty when none.
std::string LineStarting(const std::string& text, const std::string& prefix);

}  // namespace salvagetest
