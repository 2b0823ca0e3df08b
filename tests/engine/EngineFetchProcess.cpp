/*
 * Runs one child program with posix_spawn, sends its stdout and stderr into two files, and turns
 * its end into a number a test can compare. The methods share pid: it is positive from a
 * successful start until the child is reaped and -1 afterwards, so neither Wait nor Kill touches
 * an id the system may have given to another process. The output readers go back to the files at
 * each call, so while the child runs they give only what it has written so far.
 */
#include "EngineFetchProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/TestData.h"

extern char** environ;

EngineFetchProcess::EngineFetchProcess(const std::vector<std::string>& arguments, const std::string& folder,
                                       const std::vector<std::string>& environment)
    : outputPath(folder + "/engine-fetch.out"), errorPath(folder + "/engine-fetch.err") {
  std::vector<std::string> argv{KAVO_ENGINE_FETCH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  // These pointers aim into the strings of argv, so argv must not grow or change from here until
  // the spawn.
  for (std::string& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  std::vector<std::string> added = environment;
  std::vector<char*> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) variables.push_back(*variable);
  for (std::string& variable : added) variables.push_back(variable.data());
  variables.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // O_TRUNC empties what an earlier run left, so runs that share a folder replace each other's
  // output.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int error = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), variables.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
}

EngineFetchProcess::~EngineFetchProcess() { Kill(); }

int EngineFetchProcess::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (pid > 0) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      pid = -1;
      // A child ended by a signal has no exit code and gets 128 plus the signal number: SIGKILL,
      // 9, gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (ended < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
    if (std::chrono::steady_clock::now() > deadline) {
      Kill();
      // Kill has reaped the child by now, so the files no longer grow while the message is built.
      throw std::runtime_error("engine-fetch still ran after the time-out; its output:\n" + Output() + Errors());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::logic_error("engine-fetch was already waited for");
}

void EngineFetchProcess::Kill() {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

std::string EngineFetchProcess::Output() const { return TestSupport::ReadFileBytes(outputPath); }

std::string EngineFetchProcess::Errors() const { return TestSupport::ReadFileBytes(errorPath); }

std::vector<std::string> EngineFetchProcess::OutputLines() const {
  std::vector<std::string> lines;
  std::istringstream in(Output());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string EngineFetchProcess::LineFor(const std::string& path) const {
  for (const std::string& line : OutputLines()) {
    // The ": " keeps a path from matching a longer one that begins with it, as a.bin would match
    // a.bin2.
    if (line.starts_with(path + ": ")) return line;
  }
  return "(no line for " + path + " in:\n" + Output() + Errors() + ")";
}
