#include "support/ToolHome.h"

#include <gtest/gtest.h>

namespace testsupport {

ToolHome::ToolHome() : mHub(mHome.Path() / "Documents" / "Tandrels Local Hub") {
    std::filesystem::create_directories(mHub);
}

std::map<std::string, std::string> ToolHome::Environment() const {
    return {{"HOME", Home().string()}, {"XDG_DOCUMENTS_DIR", ""}, {"TZ", mTimeZone}};
}

ProcessResult ToolHome::Run(const std::string& answers, const std::vector<std::string>& args) const {
    std::vector<std::string> argv{RecoveryBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessResult result = RunProcess(argv, answers, Environment());
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    ExpectNoSanitizerReport(result.err);
    return result;
}

void ExpectNoSanitizerReport(const std::string& err) {
    for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "runtime error:"})
        EXPECT_EQ(err.find(mark), std::string::npos) << "sanitizer report in the tool's output:\n" << err;
}

}  // namespace testsupport
