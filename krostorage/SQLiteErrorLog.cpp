// SQLite's own error log, handed to the structured report: every failure
// SQLite meets (a damaged or locked database, a file it cannot open) becomes a
// log record when KROCORE_LOG_FILE names a file and a trace line of category
// "sqlite" when KROCORE_TRACE asks for it, even where this layer reports
// nothing itself (a store that cannot be opened ends in an exception).
#include "krostorage/Git.h"

#include <sqlite3.h>

#include "krocore/logging/StructuredLogging.h"

namespace krostorage {
namespace git {

namespace {

// SQLite's signature for its callback; it must not call SQLite itself.
void ReportLogLine(void*, int code, const char* message) {
    const int primary = code & 0xff;
    // Notices and warnings (a recovered journal, an automatic index) are no failures.
    if (primary == SQLITE_NOTICE || primary == SQLITE_WARNING) {
        KRO_REPORT_STRUCTURED("SQLite error log", 5, "sqlite", "SQLite notice",
                              {{"code", code}, {"message", message ? message : ""}});
    } else {
        KRO_REPORT_STRUCTURED("SQLite error log", 4, "sqlite", "SQLite error",
                              {{"code", code}, {"message", message ? message : ""}});
    }
}

}  // namespace

bool ReportSQLiteErrors() {
    return sqlite3_config(SQLITE_CONFIG_LOG, &ReportLogLine, static_cast<void*>(nullptr)) == SQLITE_OK;
}

}  // namespace git
}  // namespace krostorage
