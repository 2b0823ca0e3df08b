#pragma once
// The built program Kavo run as a child of the test, in the test's environment (HomeFixture's scratch home).
// It is killed when it outlives its object or the test process.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace AppTests {

class KavoProcess {
public:
    // `platform` is the Qt platform its windows go to: none by default.
    explicit KavoProcess(const std::vector<std::string>& arguments = {}, std::string platform = "offscreen")
    {
        std::vector<std::string> words = {KAVO_PROGRAM};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        const pid_t parent = ::getpid();
        _pid = ::fork();
        if (_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
            ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        EXPECT_GT(_pid, 0) << "fork failed";
    }
    ~KavoProcess()
    {
        if (_pid > 0 && !_status) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
    }
    KavoProcess(const KavoProcess&) = delete;
    KavoProcess& operator=(const KavoProcess&) = delete;

    pid_t pid() const { return _pid; }
    void signal(int number) const { ::kill(_pid, number); }

    // The exit status once it has ended (128 + the signal's number when a signal ended it); none when it still
    // runs after `limit`.
    std::optional<int> wait(std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!_status) {
            int status = 0;
            const pid_t ended = ::waitpid(_pid, &status, WNOHANG);
            if (ended == _pid)
                _status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            else if (std::chrono::steady_clock::now() > deadline)
                break;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return _status;
    }

private:
    pid_t _pid = -1;
    std::optional<int> _status;
};

} // namespace AppTests
