#include "support/ChildProcess.h"

namespace testsupport {

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input,
                         const std::map<std::string, std::string>& env) {
    ChildProcess child(argv, env, input);
    child.Wait();
    return ProcessResult{child.ExitStatus(), child.Out(), child.Err()};
}

}  // namespace testsupport
