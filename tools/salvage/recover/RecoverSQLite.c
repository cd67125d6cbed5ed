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

int tandrels_recover_database(const char* damaged, const char* out, char* error, size_t errorSize) {
    sqlite3* db = 0;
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
    sqlite3_recover_config(recover, SQLITE_RECOVER_LOST_AND_FOUND, (void*)"lost_and_found");
    sqlite3_recover_run(recover);
    rc = sqlite3_recover_errcode(recover);
    if (rc != SQLITE_OK) CopyMessage(error, errorSize, sqlite3_recover_errmsg(recover));
    const int finished = sqlite3_recover_finish(recover);
    if (rc == SQLITE_OK) rc = finished;
    sqlite3_close(db);
    return rc;
}
