#pragma once

// Running a built program from a test, with its standard streams captured.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace tavo::testing_support {

struct ProcessResult {
    int exitCode = -1;  // -1 when it ended by a signal
    std::string out;
    std::string err;
};

// Runs `program` with `arguments`, gives it `input` on standard input and waits for it.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input = {});

// A program left running while the test works beside it; its standard output is read as
// it comes.
class RunningProcess {
  public:
    RunningProcess(const std::string& program, const std::vector<std::string>& arguments);
    ~RunningProcess();
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;

    // Reads standard output until it holds `expected` or `timeout` passes. Returns all read
    // so far.
    const std::string& WaitForOutput(const std::string& expected,
                                     std::chrono::milliseconds timeout);

    // Sends `signal` and waits for the end; returns the exit code (-1 for death by signal)
    // and reads the rest of the output.
    int Stop(int signal);

    const std::string& Output() const { return out_; }

  private:
    bool ReadSome(std::chrono::milliseconds timeout);

    pid_t pid_ = -1;
    int outFd_ = -1;
    std::string out_;
};

}  // namespace tavo::testing_support
