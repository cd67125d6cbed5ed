/* The one call salvage makes into its private copy of SQLite: SQLite's own
   recovery extension, which reads a damaged database page by page and writes
   every row it can make out into a new database. That copy is compiled with
   the page-reading virtual table, which Debian's library lacks; all of its
   symbols have internal linkage, so it never meets the system's SQLite that
   the rest of the program uses. */
#ifndef TANDRELS_RECOVER_SQLITE_H
#define TANDRELS_RECOVER_SQLITE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Recovers the database file `damaged` (UTF-8 path; it may be changed, so
   pass a copy) into the new database file `out`: its tables as they were
   where the schema survived, and rows whose table is lost in the table
   "lost_and_found" (columns rootpgno, pgno, nfield, id, c0, c1, ...).
   0 on success; otherwise SQLite's result code, with its message in `error`. */
int tandrels_recover_database(const char* damaged, const char* out, char* error, size_t errorSize);

#ifdef __cplusplus
}
#endif

#endif
