/*
 * Starts programs with fork and execv and collects their output through pipes. RunProcess does it
 * in one call: it feeds the input, drains both outputs until they end, then reaps the child.
 * RunningProcess leaves the child alive; WaitForOutput and Stop add to the same out_, and the
 * destructor kills a child that was not stopped. A program that cannot be executed shows up as
 * exit code 127, not as an exception.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace tavo::testing_support {

namespace {

// The pointers lead into the caller's strings, which must stay alive and unchanged until execv.
// The closing null marks the end of the list.
std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Close-on-exec keeps the pipe ends themselves out of the started program, while the copies that
// dup2 puts on the standard descriptors stay open. A child that kept the write end of its own
// input pipe would never see the end of its input.
void MakePipe(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
}

int ExitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads whatever `fd` has into `into`; false at the end of the stream.
bool ReadInto(int fd, std::string& into) {
    char buffer[65536];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0)
        into.append(buffer, static_cast<std::size_t>(got));
    // An interrupted read counts as still open, so the caller polls again.
    return got > 0 || (got < 0 && errno == EINTR);
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input) {
    int in[2], out[2], err[2];
    MakePipe(in);
    MakePipe(out);
    MakePipe(err);
    // Built before the fork, so the child allocates no memory between fork and execv.
    std::vector<char*> argv = Argv(program, arguments);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // A child that ends before taking all its input must fail the test, not kill it.
    ::signal(SIGPIPE, SIG_IGN);
    // Write the input while reading the outputs, so neither side can block the other.
    ProcessResult result;
    std::size_t written = 0;
    int inFd = in[1];
    // With nothing to send, closing now gives the child its end of input at once.
    if (input.empty()) {
        ::close(inFd);
        inFd = -1;
    }
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen || inFd >= 0) {
        const short outEvents = outOpen ? POLLIN : 0;
        const short errEvents = errOpen ? POLLIN : 0;
        pollfd fds[3] = {{out[0], outEvents, 0}, {err[0], errEvents, 0}, {inFd, POLLOUT, 0}};
        ::poll(fds, inFd >= 0 ? 3 : 2, -1);
        // Tests for more than POLLIN, because a pipe whose writer is gone may report POLLHUP
        // alone; the read then finds the end.
        if (fds[0].revents != 0)
            outOpen = ReadInto(out[0], result.out);
        if (fds[1].revents != 0)
            errOpen = ReadInto(err[0], result.err);
        if (inFd >= 0 && fds[2].revents != 0) {
            const ssize_t sent = ::write(inFd, input.data() + written, input.size() - written);
            if (sent > 0)
                written += static_cast<std::size_t>(sent);
            // A failed write, such as EPIPE from a child that closed its input, gives up the rest
            // of the input while the outputs are still read.
            if (sent < 0 || written == input.size()) {
                ::close(inFd);
                inFd = -1;
            }
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = ExitCodeOf(status);
    return result;
}

RunningProcess::RunningProcess(const std::string& program,
                               const std::vector<std::string>& arguments) {
    int out[2];
    MakePipe(out);
    std::vector<char*> argv = Argv(program, arguments);
    pid_ = ::fork();
    if (pid_ == 0) {
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    outFd_ = out[0];
}

RunningProcess::~RunningProcess() {
    if (pid_ > 0)
        Stop(SIGKILL);
    if (outFd_ >= 0)
        ::close(outFd_);
}

// True means the stream is still open, even when the time ran out and nothing was read.
bool RunningProcess::ReadSome(std::chrono::milliseconds timeout) {
    pollfd fd{outFd_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0)
        return true;
    return ReadInto(outFd_, out_);
}

const std::string& RunningProcess::WaitForOutput(const std::string& expected,
                                                 std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out_.find(expected) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        if (!ReadSome(std::chrono::milliseconds(20)))
            break;
    }
    return out_;
}

int RunningProcess::Stop(int signal) {
    if (pid_ <= 0)
        return -1;
    ::kill(pid_, signal);
    // The output ends when the program does; a program that hangs is killed after 5 s.
    for (;;) {
        pollfd fd{outFd_, POLLIN, 0};
        // The 5 s begin anew with each chunk, so a program that keeps writing is not cut off.
        if (::poll(&fd, 1, 5000) <= 0) {
            ::kill(pid_, SIGKILL);
            break;
        }
        if (!ReadInto(outFd_, out_))
            break;
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // The reaped process's number may be used again. With -1 a second Stop does nothing and the
    // destructor sends no signal to a stranger.
    pid_ = -1;
    return ExitCodeOf(status);
}

}  // namespace tavo::testing_support
