// How far a salvage is, handed to whoever shows it (the support room's line
// on a terminal): salvage itself writes nothing anywhere.
#pragma once

#include <cstdint>

#include "salvage/Salvage.h"

namespace salvage {

class Progress {
public:
    explicit Progress(const hub::SalvageProgress& sink) : mSink(sink) {}
    void Count(const char* what, uint64_t done, uint64_t total, const char* unit) {
        if (mSink) mSink(what, done, total, unit);
    }
    // The steps are over: a report line takes the progress line's place.
    void Clear() {
        if (mSink) mSink(nullptr, 0, 0, nullptr);
    }

private:
    const hub::SalvageProgress& mSink;
};

}  // namespace salvage
