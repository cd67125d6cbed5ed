// The tool started as a child whose process id the test knows, so that it can
// be sent any signal (ChildProcess itself only kills): a shell prints its own
// id and then becomes the tool. Its half is POSIX only (kill), as the crash
// suite is.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "support/ChildProcess.h"

namespace crash {

class RunningTool {
public:
    // Starts the tool on `home`'s hub with the answers given; false in
    // Started() when its process id did not show up.
    RunningTool(const std::filesystem::path& home, const std::string& answers);
    bool Started() const { return mPid > 0; }
    // Sends `signal` while the child still runs; false when it had ended.
    bool Signal(int signal);
    testsupport::ChildProcess& Process() { return *mProcess; }
    // The tool's own standard error, without the shell's line.
    std::string Err() const;

private:
    std::unique_ptr<testsupport::ChildProcess> mProcess;
    int mPid = 0;
};

}  // namespace crash
