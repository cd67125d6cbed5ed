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

/* Called as the recovery reads a page it has not read before, with how many
   distinct pages it has read and the file's pages. */
typedef void (*tandrels_recover_progress)(void* context, unsigned long long pagesRead, unsigned long long pages);

/* A row of the store's table "objects" as the recovery reads it. */
typedef struct tandrels_recover_row {
  const void* id; /* null when the field is not a blob */
  int idBytes;
  long long type; /* -1 when the field is not an integer */
  long long size;
  const void* data; /* null for zero bytes */
  int dataBytes;
  int dataIsBlob;
} tandrels_recover_row;

/* Told each row of "objects" as it is read, on the thread that runs the
   recovery; the row's bytes are valid during the call only. 0 goes on,
   anything else stops the recovery. */
typedef int (*tandrels_recover_sink)(void* context, const tandrels_recover_row* row);

/* The tables of `out` as the damaged schema names them and with its
   columns, but with no constraint or index: every row read is kept, in the
   order read, and the recovery is faster. */
#define TANDRELS_RECOVER_PLAIN_TABLES 1
/* The damaged file read through a cache of 512 KiB, not the 16 MiB (of
   4 KiB pages) that the header SQLite's recovery makes up for it asks for. */
#define TANDRELS_RECOVER_SMALL_CACHE 2

/* Recovers the database file `damaged` (UTF-8 path; it may be changed, so
   pass a copy) into the new database file `out`: its tables as they were
   where the schema survived, and rows whose table is lost in the table
   "lost_and_found" (columns rootpgno, pgno, nfield, id, c0, c1, ...).
   `flags`: TANDRELS_RECOVER_PLAIN_TABLES, TANDRELS_RECOVER_SMALL_CACHE or 0. `progress` (null for none)
   is told how far it is, with `context`. With a `sink` (null for none), the
   rows of a table "objects" that has the store's four columns go to it,
   with `sinkContext`, and not into `out`, whose "objects" is left empty.
   0 on success; otherwise SQLite's result code, with its message in `error`,
   and `out` holds what the recovery wrote before it stopped. */
int tandrels_recover_database(const char* damaged, const char* out, int flags, tandrels_recover_progress progress,
                              void* context, tandrels_recover_sink sink, void* sinkContext, char* error,
                              size_t errorSize);

#ifdef __cplusplus
}
#endif

#endif
