#pragma once
// The built engine-fetch program run as a child process, its output kept in files of a folder.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

class EngineFetchProcess {
 public:
  // Starts engine-fetch with the arguments, in this process's environment plus the NAME=value entries of
  // environment; its stdout and stderr go to files in folder.
  EngineFetchProcess(const std::vector<std::string>& arguments, const std::string& folder,
                     const std::vector<std::string>& environment = {});
  // Kills the program if it still runs.
  ~EngineFetchProcess();
  EngineFetchProcess(const EngineFetchProcess&) = delete;
  EngineFetchProcess& operator=(const EngineFetchProcess&) = delete;

  // The exit code; throws std::runtime_error (after killing it) when the program runs longer than timeout.
  int Wait(std::chrono::milliseconds timeout);
  void Kill();

  std::string Output() const;
  std::string Errors() const;
  // The lines of stdout.
  std::vector<std::string> OutputLines() const;
  // The summary line of the file at path, or the whole output when there is none.
  std::string LineFor(const std::string& path) const;

 private:
  std::string outputPath;
  std::string errorPath;
  pid_t pid = -1;
};
