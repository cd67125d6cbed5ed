/*
 * Redraws one terminal line in place with carriage returns, keeping the width of the last text so
 * that Count and Clear can blank its remains.
 */
#include "ProgressLine.h"

namespace hub {

namespace {

const std::chrono::milliseconds kEvery(250);

}  // namespace

ProgressLine::ProgressLine(std::ostream& out, bool shown) : mOut(out), mShown(shown) {}

// This may write to the stream, which therefore has to outlive the object.
ProgressLine::~ProgressLine() { Clear(); }

bool ProgressLine::Due(const std::string& what) const {
    return mShown && (what != mWhat || std::chrono::steady_clock::now() - mLast >= kEvery);
}

void ProgressLine::Count(const char* what, uint64_t done, uint64_t total, const char* unit) {
    if (!Due(what)) return;
    const std::string text = std::string(what) + ": " + Grouped(done) + " of " + Grouped(total) + " " + unit;
    std::string line = "\r" + text;
    // If 30 characters were shown and the new text has 25, five spaces cover the rest, and the
    // text is written again to leave the cursor at its end.
    if (mWidth > text.size()) line += std::string(mWidth - text.size(), ' ') + "\r" + text;
    mOut << line << std::flush;
    mWidth = text.size();
    mLast = std::chrono::steady_clock::now();
    mWhat = what;
}

void ProgressLine::Clear() {
    if (!mWidth) return;
    mOut << "\r" << std::string(mWidth, ' ') << "\r" << std::flush;
    mWidth = 0;
}

std::string Grouped(uint64_t n) {
    std::string digits = std::to_string(n);
    // Working from the right keeps the positions still to come valid: 1234567 becomes 1234,567 and
    // then 1,234,567.
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

}  // namespace hub
