/*
 * Runs the simulator binary as a child with its stdout and stderr on pipes. The constructor reads
 * the first stdout line as the port path. heard() collects stderr into log_ and parses the " heard
 * 0x" lines out of it. terminate() sends SIGTERM and polls for the child, falling back to kill(),
 * which sends SIGKILL and blocks until the child is reaped. pid_ of -1 marks that there is no
 * child, so terminate(), kill() and the destructor can each run after the others.
 */
#include "DevsimProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawn so the simulator inherits the test's environment.
extern char** environ;

namespace vexa::test {

namespace {

using Clock = std::chrono::steady_clock;

// Generous, for sanitizer builds on a loaded machine; a healthy simulator answers in milliseconds.
constexpr std::chrono::seconds kStartTimeout{10};
constexpr std::chrono::seconds kStopTimeout{5};

// Clamps to 0 because poll treats a negative timeout as "wait forever"; a passed deadline must
// make poll return at once.
int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The bytes in "devsim ... heard 0x62 'b'" lines, in order.
std::string heardBytes(const std::string& log)
{
    static const std::string kMark = " heard 0x";
    std::string bytes;
    // Searching again from at + 1 finds each mark once. For example, "heard 0x62" gives hex
    // pointing at "62", and stoi in base 16 turns it into 98, which is 'b'.
    for (std::size_t at = log.find(kMark); at != std::string::npos; at = log.find(kMark, at + 1)) {
        const std::size_t hex = at + kMark.size();
        // A mark at the end of the log without both hex digits yet is skipped; the whole log is
        // parsed again on the next call, once more of it has been read.
        if (hex + 2 <= log.size())
            bytes.push_back(static_cast<char>(std::stoi(log.substr(hex, 2), nullptr, 16)));
    }
    return bytes;
}

}  // namespace

DevsimProcess::DevsimProcess(const std::vector<std::string>& args)
{
    int outPipe[2];
    int errPipe[2];
    // O_CLOEXEC keeps these ends out of other children. dup2 clears the flag on the child's stdout
    // and stderr, so the simulator still gets them.
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);

    std::vector<std::string> argv0{VEXA_DEVSIM_PATH};
    argv0.insert(argv0.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv0)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // pid_ is set to -1 on failure, so terminate() and kill() do nothing.
    if (::posix_spawn(&pid_, VEXA_DEVSIM_PATH, &actions, nullptr, argv.data(), environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    out_ = outPipe[0];
    err_ = errPipe[0];
    if (pid_ < 0)
        return;

    std::string out;
    const Clock::time_point deadline = Clock::now() + kStartTimeout;
    // Stops at the first newline, a timeout or end of output; any text read past the newline is
    // dropped.
    while (out.find('\n') == std::string::npos && readInto(out_, out, deadline)) {
    }
    const std::size_t eol = out.find('\n');
    if (eol != std::string::npos)
        port_ = out.substr(0, eol);
}

DevsimProcess::~DevsimProcess()
{
    terminate();
    if (out_ >= 0)
        ::close(out_);
    if (err_ >= 0)
        ::close(err_);
}

// Does one poll and at most one read of up to 512 bytes. It returns true only when bytes were
// appended, or after EINTR while time is left.
bool DevsimProcess::readInto(int fd, std::string& text, Clock::time_point deadline)
{
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, remainingMs(deadline));
    if (ready < 0 && errno == EINTR)
        return Clock::now() < deadline;
    if (ready <= 0)
        return false;
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0)
        return false;  // the simulator closed its output: it has ended
    text.append(buf, static_cast<std::size_t>(n));
    return true;
}

// log_ grows across calls, so count is the total number of bytes heard since start, not since the
// previous call.
std::string DevsimProcess::heard(std::size_t count, std::chrono::milliseconds timeout)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    while (heardBytes(log_).size() < count && readInto(err_, log_, deadline)) {
    }
    return heardBytes(log_);
}

int DevsimProcess::terminate()
{
    if (pid_ < 0)
        return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    const Clock::time_point deadline = Clock::now() + kStopTimeout;
    // Reaping is cleanup, not an assertion: a short poll until the simulator has gone.
    pid_t reaped = 0;
    while ((reaped = ::waitpid(pid_, &status, WNOHANG)) == 0) {
        if (Clock::now() >= deadline) {
            kill();
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    // A child that exits 0 gives 0. One that dies of SIGTERM has WIFEXITED false and gives -1, as
    // does a waitpid error.
    return reaped > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void DevsimProcess::kill()
{
    if (pid_ < 0)
        return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

}  // namespace vexa::test
