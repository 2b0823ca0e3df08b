#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace Exceptions {

// Failures of the engine's own operations (the code of a CoreException).
enum CoreErrorCode : int32_t {
  ERR_UNKNOWN_JOB_ID = 1,
  ERR_THREAD_LIMIT_REACHED = 3,
  ERR_JOB_ID_EXISTS = 6,
  ERR_UNSUPPORTED_PROTOCOL = 8,
  ERR_INVALID_JOB_ID = 10,
  ERR_NO_FREE_JOB_ID = 11,
  ERR_UNKNOWN_THREAD_ID = 12,
};

// The result of one worker; the application's status table is keyed by these numbers.
enum WorkerStatus : int32_t {
  STATUS_DONE = 0,
  STATUS_STOPPED = 1,
  STATUS_ADDR_FAIL = 2,
  STATUS_CONNECT_ERROR = 3,
  STATUS_SEND_REQUEST_ERROR = 4,
  STATUS_RECEIVE_ERROR = 5,
  STATUS_PROTOCOL_UNEXPECTED_RESPONSE = 6,
  STATUS_RESUMING_FILES_MISMATCH = 7,
  STATUS_UNKNOWN_ERROR = 8,
  STATUS_CANT_CONNECT_TO_PROXY = 9,
  STATUS_NO_MATCH_PROXY_SETTINGS = 10,
  STATUS_UNSUPPORTED_FEATURE = 11,
  STATUS_RESUMING_FILEDATE_MISMATCH = 12,
  STATUS_SOCKS5_ADDR_FAILED = 13,
  STATUS_SOCKS5_CONNECT_FAILED = 14,
  STATUS_SOCKS5_SEND_FAILED = 15,
  STATUS_SOCKS5_RECV_FAILED = 16,
  STATUS_SOCKS5_FAILED = 17,
  STATUS_SOCKS5_AUTH_FAILED = 18,
  STATUS_SOCKS5_GSSAUTH_FAILED = 19,
  STATUS_SOCKS4_ADDR_FAILED = 20,
  STATUS_SOCKS4_CONNECT_FAILED = 21,
  STATUS_SOCKS4_SEND_FAILED = 22,
  STATUS_SOCKS4_RECV_FAILED = 23,
  STATUS_HTTPPROXY_ADDR_FAILED = 24,
  STATUS_HTTPPROXY_CONNECT_FAILED = 25,
  STATUS_CONTENT_TYPE_MISMATCH = 26,
  STATUS_RESUMABLE_RESERVED = 28,  // raised by no worker; retried as a resumable error all the same
  STATUS_REDIRECT_LOOP = 29,
  STATUS_TLS_VERIFY_FAILED = 30,  // the TLS peer's certificate was refused; never retried
  STATUS_NOT_ENOUGH_SPACE = 31,   // the target's file system cannot take the file; errorCode ENOSPC or EDQUOT
  // A value to be sent holds a line break or NUL: refused before anything is sent, never retried (the value
  // stays as it is). Each names the value.
  STATUS_LINE_BREAK_IN_USER_NAME = 40,
  STATUS_LINE_BREAK_IN_PASSWORD = 41,
  STATUS_LINE_BREAK_IN_COOKIE = 42,
  STATUS_LINE_BREAK_IN_ADDRESS = 43,
  STATUS_LINE_BREAK_IN_REFERRER = 44,
  STATUS_LINE_BREAK_IN_REQUEST = 45,  // any other value of the request
  STATUS_PROTOCOL_ERROR = 65,
  STATUS_DOWNLOADUP_NO = 67,
  STATUS_PARSE_ERROR = 69,
  STATUS_AUTH_REQUIRED = 70,
  STATUS_PROTOCOL_CHANGED = 72,
  STATUS_FTP_LOGIN_DENIDED = 129,
  STATUS_FTP_PASV_ERROR = 131,
  STATUS_FTP_CWD_FAILED = 133,
  STATUS_FTP_CONNECTION_CLOSED = 137,
  STATUS_FTP_NO_SEGMENT = 138,
  STATUS_FTP_RETR_FAILED = 139,
  // The server refused the login that opens a run (5xx to USER or PASS): asking again with the same login
  // cannot help, so the job fails. A further connection's refusal and a passing one (4xx) stay 129.
  STATUS_FTP_LOGIN_REFUSED = 140,
};

// Where an exception was raised; filled by the KAVO_THROW_* macros.
struct SourceLocation {
  const char* file;
  int line;
};

// what() of every class starts "<path> : <line> : [<detail> : ]last api error <errno> ", the path
// relative to the source tree without its extension and errno as it is when the exception is built.
// ThreadException appends " :  thread status <status> :  thread error (api or server response) <errorCode>".
class RunTimeException : public std::exception {
 public:
  RunTimeException(SourceLocation where, int32_t code, std::string_view detail = {});
  const char* what() const noexcept override { return text.c_str(); }

  std::string text;
  int32_t code;
};

class CoreException : public RunTimeException {
 public:
  CoreException(SourceLocation where, CoreErrorCode code, std::string_view detail = {});
};

class ThreadException : public std::exception {
 public:
  // errorCode: a system error number or a server reply code, 0 when there is none.
  ThreadException(SourceLocation where, int32_t errorCode, WorkerStatus status, std::string_view detail = {});
  const char* what() const noexcept override { return text.c_str(); }

  int32_t errorCode;
  int32_t status;
  std::string text;
};

}  // namespace Exceptions

#define KAVO_HERE (::Exceptions::SourceLocation{__FILE__, __LINE__})

// KAVO_THROW_RUNTIME(code[, detail]): code is the failed call's errno where there is one.
#define KAVO_THROW_RUNTIME(code, ...) \
  throw ::Exceptions::RunTimeException(KAVO_HERE, (code)__VA_OPT__(, ) __VA_ARGS__)
// KAVO_THROW_CORE(code[, detail]) with a CoreErrorCode.
#define KAVO_THROW_CORE(code, ...) \
  throw ::Exceptions::CoreException(KAVO_HERE, (code)__VA_OPT__(, ) __VA_ARGS__)
// KAVO_THROW_THREAD(errorCode, status[, detail]) with a WorkerStatus.
#define KAVO_THROW_THREAD(errorCode, status, ...) \
  throw ::Exceptions::ThreadException(KAVO_HERE, (errorCode), (status)__VA_OPT__(, ) __VA_ARGS__)
