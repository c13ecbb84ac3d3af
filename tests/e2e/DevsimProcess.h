#pragma once
// vexabsl-devsim as a child process for end-to-end tests: started with arguments, its first line
// read as the port path, stopped (and reaped) when the object goes.

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vexa::test {

class DevsimProcess {
public:
    // Starts the simulator and waits (bounded) for the port path it prints.
    explicit DevsimProcess(const std::vector<std::string>& args);
    ~DevsimProcess();
    DevsimProcess(const DevsimProcess&) = delete;
    DevsimProcess& operator=(const DevsimProcess&) = delete;

    // The port path; empty when the simulator did not come up.
    const std::string& port() const { return port_; }
    // The bytes the device reported hearing (it runs with --log), once at least `count` were
    // reported or `timeout` passed.
    std::string heard(std::size_t count, std::chrono::milliseconds timeout);
    // Asks the simulator to stop (SIGTERM) and returns its exit status, or -1 if it had to be killed.
    int terminate();
    // Kills the simulator at once, as a crash or a pulled plug would, and reaps it.
    void kill();

private:
    bool readInto(int fd, std::string& text, std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string port_;
    std::string log_;
};

}  // namespace vexa::test
