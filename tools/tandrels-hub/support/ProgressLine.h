// How far a salvage is, on one line of the terminal that is rewritten as it
// goes (a few times a second at most) and wiped before the report; nothing
// at all when the output is not a terminal, so that logs read as before.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace hub {

class ProgressLine {
public:
    // Shows nothing unless `shown`.
    ProgressLine(std::ostream& out, bool shown);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Shows "<what>: <done> of <total> <unit>" when due.
    void Count(const char* what, uint64_t done, uint64_t total, const char* unit);
    // Wipes the line, before a report line takes its place.
    void Clear();

private:
    // Whether a line of `what` is shown now: the first of each step at once,
    // then one every quarter of a second.
    bool Due(const std::string& what) const;

    std::ostream& mOut;
    const bool mShown;
    size_t mWidth = 0;  // characters of the line shown; 0 none
    std::chrono::steady_clock::time_point mLast;
    std::string mWhat;  // the step shown last
};

// 1234567 as "1,234,567".
std::string Grouped(uint64_t n);

}  // namespace hub
