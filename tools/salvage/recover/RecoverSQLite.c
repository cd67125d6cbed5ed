/* SQLite's amalgamation and its recovery extension, generated from Debian's
   source package by scripts/salvage-deps, compiled as one translation unit in
   which every symbol is static: the program links Debian's SQLite as well,
   and the two must not share a single name. Only tandrels_recover_database
   is visible outside. */
#define SQLITE_API static
#define SQLITE_PRIVATE static
#define SQLITE_EXTERN
#define SQLITE_ENABLE_DBPAGE_VTAB 1
#define SQLITE_THREADSAFE 0
#define SQLITE_OMIT_LOAD_EXTENSION 1
#define SQLITE_DEFAULT_MEMSTATUS 0
#define SQLITE_OMIT_SHARED_CACHE 1
/* As SQLite's configure finds on POSIX systems: one call a page, not a seek
   and a read (the Windows build reads through its own calls). */
#define HAVE_PREAD 1
#define HAVE_PWRITE 1
/* The recovery reads the damaged file page by page and appends what it
   finds: a page is seldom wanted twice soon, so a small cache for each of
   its databases (the damaged one, the output, its scratch state), 512 KiB,
   not SQLite's usual 2 MiB. */
#define SQLITE_DEFAULT_CACHE_SIZE -512
/* What it writes (the recovered rows, its scratch) is for this user alone. */
#define SQLITE_DEFAULT_FILE_PERMISSIONS 0600
#include "sqlite3.c"

/* The extension declares its entry points without a storage class; declared
   static first, they keep internal linkage. Its Windows build would export
   one of them from a DLL. */
typedef struct sqlite3_recover sqlite3_recover;
static int sqlite3_dbdata_init(sqlite3*, char**, const sqlite3_api_routines*);
static sqlite3_recover* sqlite3_recover_init(sqlite3* db, const char* zDb, const char* zUri);
static sqlite3_recover* sqlite3_recover_init_sql(sqlite3* db, const char* zDb,
                                                 int (*xSql)(void*, const char*), void* pSqlCtx);
static int sqlite3_recover_config(sqlite3_recover*, int op, void* pArg);
static int sqlite3_recover_step(sqlite3_recover*);
static int sqlite3_recover_run(sqlite3_recover*);
static const char* sqlite3_recover_errmsg(sqlite3_recover*);
static int sqlite3_recover_errcode(sqlite3_recover*);
static int sqlite3_recover_finish(sqlite3_recover*);
static sqlite3_recover* recoverInit(sqlite3* db, const char* zDb, const char* zUri, int (*xSql)(void*, const char*),
                                    void* pSqlCtx);
#pragma push_macro("__declspec")
#undef __declspec
#define __declspec(x)
#include "dbdata.c"
#include "sqlite3recover.c"
#pragma pop_macro("__declspec")

#include "salvage/RecoverSQLite.h"

static void CopyMessage(char* error, size_t errorSize, const char* message) {
    if (!error || errorSize == 0) return;
    if (!message) message = "unknown error";
    size_t n = strlen(message);
    if (n >= errorSize) n = errorSize - 1;
    memcpy(error, message, n);
    error[n] = '\0';
}

/* Counts the distinct pages the recovery reads, for its progress: every page
   it reads goes through its "getpage" function. */
typedef struct PageCount {
  sqlite3_recover* recover;
  tandrels_recover_progress progress;
  void* context;
  unsigned char* seen; /* a bit per page */
  sqlite3_int64 pages;
  sqlite3_int64 read;
} PageCount;

/* The function's context carries the recovery itself (its own function
   reads it from there), so the count is found here; one recovery runs at a
   time, in one thread. */
static PageCount* sPageCount;

static void CountingGetPage(sqlite3_context* pCtx, int nArg, sqlite3_value** apArg) {
  PageCount* count = sPageCount;
  const sqlite3_int64 pgno = sqlite3_value_int64(apArg[0]);
  if (count && pgno > 0 && pgno <= count->pages && !(count->seen[(pgno - 1) / 8] & (1 << ((pgno - 1) % 8)))) {
    count->seen[(pgno - 1) / 8] |= (unsigned char)(1 << ((pgno - 1) % 8));
    count->read++;
    count->progress(count->context, (unsigned long long)count->read, (unsigned long long)count->pages);
  }
  recoverGetPage(pCtx, nArg, apArg);
}

/* Once the recovery has opened its output (its first step), its page reader
   is replaced there by the counting one, before any statement that reads
   table pages is made. */
static void CountPages(sqlite3_recover* recover, PageCount* count) {
  count->pages = recoverPageCount(recover);
  if (count->pages <= 0 || !recover->dbOut) return;
  count->seen = (unsigned char*)sqlite3_malloc64((count->pages + 7) / 8);
  if (!count->seen) return;
  memset(count->seen, 0, (size_t)((count->pages + 7) / 8));
  sPageCount = count;
  sqlite3_create_function(recover->dbOut, "getpage", 1, SQLITE_UTF8, recover, CountingGetPage, 0, 0);
}

/* The output's tables as the schema made them, made anew without their
   constraints and indexes (they are still empty): every row the recovery
   finds is then appended as it is, in the order read, where a unique key
   would have cost a search of a growing index for each, and have left out
   rows that break a constraint without a word. */
static void PlainTables(sqlite3_recover* recover) {
  sqlite3_stmt* list = 0;
  char** names = 0;
  int count = 0, i;
  if (sqlite3_prepare_v2(recover->dbOut,
                         "SELECT name FROM main.sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite%'", -1,
                         &list, 0) != SQLITE_OK)
    return;
  while (sqlite3_step(list) == SQLITE_ROW) {
    char** more = (char**)sqlite3_realloc64(names, sizeof(char*) * (count + 1));
    if (!more) break;
    names = more;
    names[count] = sqlite3_mprintf("%s", (const char*)sqlite3_column_text(list, 0));
    if (names[count]) count++;
  }
  sqlite3_finalize(list);
  for (i = 0; i < count; i++) {
    char* sql = sqlite3_mprintf(
        "CREATE TABLE main.\"tandrels plain\" AS SELECT * FROM main.\"%w\" WHERE 0;"
        "DROP TABLE main.\"%w\";"
        "ALTER TABLE main.\"tandrels plain\" RENAME TO \"%w\";",
        names[i], names[i], names[i]);
    if (sql) sqlite3_exec(recover->dbOut, sql, 0, 0, 0);
    sqlite3_free(sql);
    sqlite3_free(names[i]);
  }
  sqlite3_free(names);
}

/* The sink: a virtual table that stands for the output's table "objects"
   and hands every row inserted into it to the caller, as it is read. Rows
   are then never written to the output and read back, and the caller can
   check and keep them while the recovery goes on reading. */
typedef struct SinkTable {
  sqlite3_vtab base;
  tandrels_recover_sink sink;
  void* context;
} SinkTable;

typedef struct SinkCursor {
  sqlite3_vtab_cursor base;
} SinkCursor;

typedef struct SinkAux {
  tandrels_recover_sink sink;
  void* context;
} SinkAux;

static int SinkConnect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** err) {
  SinkTable* table;
  int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(oid, type, size, data)");
  (void)argc;
  (void)argv;
  (void)err;
  if (rc != SQLITE_OK) return rc;
  table = (SinkTable*)sqlite3_malloc(sizeof *table);
  if (!table) return SQLITE_NOMEM;
  memset(table, 0, sizeof *table);
  table->sink = ((SinkAux*)aux)->sink;
  table->context = ((SinkAux*)aux)->context;
  *out = &table->base;
  return SQLITE_OK;
}

static int SinkDisconnect(sqlite3_vtab* table) {
  sqlite3_free(table);
  return SQLITE_OK;
}

/* It holds no row: a read of it finds none. */
static int SinkBestIndex(sqlite3_vtab* table, sqlite3_index_info* info) {
  (void)table;
  info->estimatedCost = 1;
  info->estimatedRows = 0;
  return SQLITE_OK;
}

static int SinkOpen(sqlite3_vtab* table, sqlite3_vtab_cursor** out) {
  SinkCursor* cursor = (SinkCursor*)sqlite3_malloc(sizeof *cursor);
  (void)table;
  if (!cursor) return SQLITE_NOMEM;
  memset(cursor, 0, sizeof *cursor);
  *out = &cursor->base;
  return SQLITE_OK;
}

static int SinkClose(sqlite3_vtab_cursor* cursor) {
  sqlite3_free(cursor);
  return SQLITE_OK;
}

static int SinkFilter(sqlite3_vtab_cursor* cursor, int index, const char* indexText, int argc, sqlite3_value** argv) {
  (void)cursor;
  (void)index;
  (void)indexText;
  (void)argc;
  (void)argv;
  return SQLITE_OK;
}

static int SinkNext(sqlite3_vtab_cursor* cursor) {
  (void)cursor;
  return SQLITE_OK;
}

static int SinkEof(sqlite3_vtab_cursor* cursor) {
  (void)cursor;
  return 1;
}

static int SinkColumn(sqlite3_vtab_cursor* cursor, sqlite3_context* context, int column) {
  (void)cursor;
  (void)column;
  sqlite3_result_null(context);
  return SQLITE_OK;
}

static int SinkRowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* rowid) {
  (void)cursor;
  *rowid = 0;
  return SQLITE_OK;
}

/* An insert: argv[0] is NULL, argv[1] the rowid, argv[2..5] the columns. */
static int SinkUpdate(sqlite3_vtab* base, int argc, sqlite3_value** argv, sqlite3_int64* rowid) {
  SinkTable* table = (SinkTable*)base;
  tandrels_recover_row row;
  (void)rowid;
  if (argc != 6 || sqlite3_value_type(argv[0]) != SQLITE_NULL) return SQLITE_OK;
  memset(&row, 0, sizeof row);
  if (sqlite3_value_type(argv[2]) == SQLITE_BLOB) {
    row.id = sqlite3_value_blob(argv[2]);
    row.idBytes = sqlite3_value_bytes(argv[2]);
  }
  row.type = sqlite3_value_type(argv[3]) == SQLITE_INTEGER ? sqlite3_value_int64(argv[3]) : -1;
  row.size = sqlite3_value_int64(argv[4]);
  row.dataIsBlob = sqlite3_value_type(argv[5]) == SQLITE_BLOB;
  if (row.dataIsBlob) {
    row.data = sqlite3_value_blob(argv[5]);
    row.dataBytes = sqlite3_value_bytes(argv[5]);
  }
  return table->sink(table->context, &row) == 0 ? SQLITE_OK : SQLITE_ABORT;
}

static sqlite3_module sSinkModule = {
    0,              SinkConnect, SinkConnect, SinkBestIndex, SinkDisconnect, SinkDisconnect, SinkOpen, SinkClose,
    SinkFilter,     SinkNext,    SinkEof,     SinkColumn,    SinkRowid,      SinkUpdate,     0,        0,
    0,              0,           0,           0,             0,              0,              0,        0};

/* Whether the output's table "objects" has the store's four columns, in order. */
static int HasObjectColumns(sqlite3* db) {
  static const char* const kColumns[] = {"oid", "type", "size", "data"};
  sqlite3_stmt* info = 0;
  int count = 0, same = 1;
  if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info('objects', 'main')", -1, &info, 0) != SQLITE_OK)
    return 0;
  while (sqlite3_step(info) == SQLITE_ROW) {
    const char* name = (const char*)sqlite3_column_text(info, 0);
    if (count >= 4 || !name || sqlite3_stricmp(name, kColumns[count]) != 0) same = 0;
    count++;
  }
  sqlite3_finalize(info);
  return same && count == 4;
}

/* Puts the sink in the place of the output's table "objects", when it is the
   store's. Returns whether it did. */
static int InstallSink(sqlite3* db, SinkAux* aux) {
  if (!HasObjectColumns(db)) return 0;
  if (sqlite3_create_module(db, "tandrels_sink", &sSinkModule, aux) != SQLITE_OK) return 0;
  return sqlite3_exec(db,
                      "DROP TABLE main.objects;"
                      "CREATE VIRTUAL TABLE main.objects USING tandrels_sink",
                      0, 0, 0) == SQLITE_OK;
}

/* The output left as a database any SQLite reads: the sink's place taken by
   an empty table of the same columns. */
static void RemoveSink(sqlite3* db) {
  sqlite3_exec(db,
               "DROP TABLE main.objects;"
               "CREATE TABLE main.objects(oid, type, size, data)",
               0, 0, 0);
}

int tandrels_recover_database(const char* damaged, const char* out, int flags, tandrels_recover_progress progress,
                              void* context, tandrels_recover_sink sink, void* sinkContext, char* error,
                              size_t errorSize) {
  SinkAux aux;
  int sinking = 0;
  sqlite3* db = 0;
  PageCount count;
  int rc = sqlite3_open_v2(damaged, &db, SQLITE_OPEN_READWRITE, 0);
  if (rc != SQLITE_OK) {
    CopyMessage(error, errorSize, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    return rc;
  }
  sqlite3_recover* recover = sqlite3_recover_init(db, "main", out);
  if (!recover) {
    CopyMessage(error, errorSize, "out of memory");
    sqlite3_close(db);
    return SQLITE_NOMEM;
  }
  memset(&count, 0, sizeof count);
  count.recover = recover;
  count.progress = progress;
  count.context = context;
  sqlite3_recover_config(recover, SQLITE_RECOVER_LOST_AND_FOUND, (void*)"lost_and_found");
  /* The first step opens the output and makes the schema's tables there. */
  if (sqlite3_recover_step(recover) == SQLITE_OK && recover->eState == RECOVER_STATE_WRITING) {
    if (flags & TANDRELS_RECOVER_PLAIN_TABLES) PlainTables(recover);
    if (sink) {
      aux.sink = sink;
      aux.context = sinkContext;
      sinking = InstallSink(recover->dbOut, &aux);
    }
    /* The output is scratch, read once and removed: a power cut that
       loses it loses nothing, so its commit need not wait for the disk. */
    sqlite3_exec(recover->dbOut, "PRAGMA main.synchronous = OFF", 0, 0, 0);
    /* The header the recovery makes up for the damaged file's first page
       suggests a cache of 4096 pages, which the schema it has just read
       there took: 16 MiB of pages with 4 KiB pages, on a file it reads a
       page at a time. */
    if (flags & TANDRELS_RECOVER_SMALL_CACHE) sqlite3_exec(db, "PRAGMA main.cache_size = -512", 0, 0, 0);
    if (progress) CountPages(recover, &count);
  }
  sqlite3_recover_run(recover);
  rc = sqlite3_recover_errcode(recover);
  if (rc != SQLITE_OK) {
    CopyMessage(error, errorSize, sqlite3_recover_errmsg(recover));
    /* The recovery writes its output in one transaction that it commits
       once it is done; where it stops, the rows it wrote up to then are
       kept all the same (finishing closes the output, rolling back what is
       not committed). */
    if (recover->dbOut && !sqlite3_get_autocommit(recover->dbOut)) sqlite3_exec(recover->dbOut, "COMMIT", 0, 0, 0);
  }
  if (sinking && recover->dbOut) RemoveSink(recover->dbOut);
  const int finished = sqlite3_recover_finish(recover);
  if (rc == SQLITE_OK) rc = finished;
  sPageCount = 0;
  sqlite3_free(count.seen);
  sqlite3_close(db);
  return rc;
}
