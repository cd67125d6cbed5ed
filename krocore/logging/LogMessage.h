// The fixed 6832-byte record of one structured report, as the log takes it.
#pragma once

#include <cstddef>
#include <cstdint>

#include <boost/any.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace krocore {
namespace logging {

struct LogData {
    char key[32] = {};  // zero-terminated, at most 31 bytes
    boost::any value;   // a signed 64-bit integer or a UTF8String; empty when free
};

struct LogMessage {
    static constexpr size_t kFrameCount = 10;
    static constexpr size_t kDataCount = 16;

    int32_t level = 0;
    uint32_t gap0 = 0;
    void* frames[kFrameCount] = {};
    int32_t line = 0;
    char file[256] = {};
    char function[512] = {};
    char category[64] = {};
    uint32_t gap1 = 0;
    boost::posix_time::ptime time;  // UTC; not-a-date-time in a fresh record
    uint64_t thread = 0;
    unsigned char reserved[5120] = {};
    LogData data[kDataCount];
    char message[128] = {};
};

}  // namespace logging
}  // namespace krocore
