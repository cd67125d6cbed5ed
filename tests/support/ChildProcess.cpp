/*
 * Runs a program to its end, killing it when the limit passes first, and returns its status and
 * captured output.
 */
#include "support/ChildProcess.h"

namespace testsupport {

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input,
                         const std::map<std::string, std::string>& env, std::chrono::milliseconds limit) {
    ChildProcess child(argv, env, input);
    if (!child.Wait(limit)) child.Kill();
    return ProcessResult{child.ExitStatus(), child.Out(), child.Err()};
}

}  // namespace testsupport
