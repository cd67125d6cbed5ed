/*
 * Routes krocore's log, trace and assertion reports into this object's vectors from construction
 * to destruction. The sinks hold a pointer to the object, so its destructor has to unhook them
 * before the vectors go.
 */
#include "support/ReportCapture.h"

namespace testsupport {

ReportCapture::ReportCapture(const char* traceRules) {
    krocore::testseams::SetTraceSettings(traceRules);
    krocore::testseams::SetLogSink(
        [this](boost::shared_ptr<krocore::logging::LogMessage> record) { records.push_back(record); });
    krocore::testseams::SetTraceSink([this](const std::string& line) { traces.push_back(line); });
    krocore::testseams::SetAssertSink([this](const krocore::testseams::AssertCall& call) {
        asserts.push_back(call);
        return false;
    });
}

ReportCapture::~ReportCapture() {
    krocore::testseams::SetLogSink(nullptr);
    krocore::testseams::SetTraceSink(nullptr);
    krocore::testseams::SetAssertSink(nullptr);
    krocore::testseams::SetTraceSettings("");
}

std::string ReportCapture::Trace(size_t i) const {
    // An index past the last captured line throws std::out_of_range.
    const std::string& line = traces.at(i);
    // For "<7> text" the mark is found at 2, so the copy starts at 4.
    return line.substr(line.find("> ") + 2);
}

}  // namespace testsupport
