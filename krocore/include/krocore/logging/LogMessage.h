// The fixed 6832-byte record of one structured report, as the log takes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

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

// The log reads records by these exact offsets, so the layout must not drift.
static_assert(std::is_standard_layout<LogData>::value, "LogData must keep a plain layout");
static_assert(sizeof(boost::any) == 8, "a field value is one pointer");
static_assert(sizeof(LogData) == 40, "LogData is 40 bytes");
static_assert(offsetof(LogData, key) == 0, "LogData::key");
static_assert(offsetof(LogData, value) == 32, "LogData::value");

static_assert(std::is_standard_layout<LogMessage>::value, "LogMessage must keep a plain layout");
static_assert(sizeof(boost::posix_time::ptime) == 8, "the time stamp is 8 bytes");
static_assert(sizeof(LogMessage) == 6832, "LogMessage is 6832 bytes");
static_assert(offsetof(LogMessage, level) == 0, "LogMessage::level");
static_assert(offsetof(LogMessage, gap0) == 4, "LogMessage::gap0");
static_assert(offsetof(LogMessage, frames) == 8, "LogMessage::frames");
static_assert(sizeof(LogMessage::frames) == 80, "LogMessage::frames size");
static_assert(offsetof(LogMessage, line) == 88, "LogMessage::line");
static_assert(offsetof(LogMessage, file) == 92, "LogMessage::file");
static_assert(offsetof(LogMessage, function) == 348, "LogMessage::function");
static_assert(offsetof(LogMessage, category) == 860, "LogMessage::category");
static_assert(offsetof(LogMessage, gap1) == 924, "LogMessage::gap1");
static_assert(offsetof(LogMessage, time) == 928, "LogMessage::time");
static_assert(offsetof(LogMessage, thread) == 936, "LogMessage::thread");
static_assert(offsetof(LogMessage, reserved) == 944, "LogMessage::reserved");
static_assert(offsetof(LogMessage, data) == 6064, "LogMessage::data");
static_assert(sizeof(LogMessage::data) == 640, "LogMessage::data size");
static_assert(offsetof(LogMessage, message) == 6704, "LogMessage::message");

}  // namespace logging
}  // namespace krocore
