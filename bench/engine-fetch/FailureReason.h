#pragma once

#include <cstdint>
#include <string>

// What the job's log said last, which makes an engine status readable.
struct FailureContext {
  std::string server;      // "host:port" the job connected (or tried to connect) to
  std::string answerLine;  // the status line of the last HTTP answer that was not 2xx
  std::string ftpReply;    // the last refused FTP reply
};

// One line a person understands for a job that ended with the worker status and error code (a system
// error number or the server's reply code).
std::string DescribeFailure(int32_t status, int32_t errorCode, const FailureContext& context);

// Why the engine stopped a job nobody asked to stop; redirectedTo: the last address a redirect led to.
std::string DescribeEngineStop(const std::string& redirectedTo);
