// SQLite's own error log, handed to the structured report: every failure
// SQLite meets (a damaged or locked database, a file it cannot open) becomes a
// log record when KROCORE_LOG_FILE names a file and a trace line of category
// "sqlite" when KROCORE_TRACE asks for it, even where the storage layer
// reports nothing itself (a store that cannot be opened ends in an exception).
#pragma once

namespace tandrels {

// Must come before SQLite's first use; false when SQLite was already started.
bool ReportSQLiteErrors();

}  // namespace tandrels
