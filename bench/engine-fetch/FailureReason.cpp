/*
 * Turns the engine's numeric status and error code into the sentence a failed job ends with.
 * DescribeFailure picks the wording by status, and the small helpers add the most telling detail
 * at hand: the server's own line, a system error text or the bare number. Nothing is stored here:
 * what the server said comes in through the FailureContext that FetchJob fills from log events.
 * DescribeEngineStop covers the stop nobody asked for, which has no status to go by.
 */
#include "FailureReason.h"

#include <cerrno>
#include <cstring>

#include "RavlinCore/Exceptions.h"

using namespace Exceptions;

namespace {

// Zero or less means no system error is known, so nothing is added.
std::string SystemError(int32_t errorCode) { return errorCode > 0 ? std::string(": ") + std::strerror(errorCode) : ""; }

std::string Code(int32_t errorCode) { return errorCode > 0 ? " (" + std::to_string(errorCode) + ")" : ""; }

// The server's line wins over the number: an empty line with 530 gives " (530)".
std::string Reply(const std::string& line, int32_t errorCode) { return line.empty() ? Code(errorCode) : ": " + line; }

// The error code is the code of the server's last refusal, not a system error number.
bool IsFtpReplyCode(int32_t errorCode, const FailureContext& context) {
  // System error numbers can also fall within 100 to 999 (ETIMEDOUT is 110 on Linux), so the last
  // reply must begin with the same three digits: 426 matches "426 Aborted", while 110 does not. An
  // empty reply never matches.
  return errorCode >= 100 && errorCode <= 999 && context.ftpReply.compare(0, 3, std::to_string(errorCode)) == 0;
}

}  // namespace

// The texts carry no final full stop, because FetchJob::End may append "; run again to continue".
std::string DescribeFailure(int32_t status, int32_t errorCode, const FailureContext& context) {
  const std::string& server = context.server;
  switch (status) {
    case STATUS_ADDR_FAIL:
      return "host not found: " + server;
    case STATUS_CONNECT_ERROR:
      if (errorCode == ECONNREFUSED) return "connection refused by " + server;
      if (errorCode == ETIMEDOUT) return "connection to " + server + " timed out";
      return "cannot connect to " + server + SystemError(errorCode);
    case STATUS_SEND_REQUEST_ERROR:
      return "connection to " + server + " lost while sending" + SystemError(errorCode);
    case STATUS_RECEIVE_ERROR:
      // Tested before the timeouts, since a reply code may equal a system error number.
      if (IsFtpReplyCode(errorCode, context)) return "FTP server ended the transfer: " + context.ftpReply;
      if (errorCode == ETIMEDOUT || errorCode == ETIME) return server + " stopped sending (timed out)";
      return "connection to " + server + " lost while receiving" + SystemError(errorCode);
    case STATUS_TLS_VERIFY_FAILED:
      return "certificate not trusted: " + server;
    case STATUS_PROTOCOL_ERROR:
      return "server error" + (context.answerLine.empty() ? ": HTTP " + std::to_string(errorCode) : ": " + context.answerLine);
    case STATUS_PROTOCOL_UNEXPECTED_RESPONSE:
      return "unexpected answer from the server" + Reply(context.answerLine.empty() ? context.ftpReply : context.answerLine, errorCode);
    case STATUS_PARSE_ERROR:
      return "malformed answer from the server";
    case STATUS_REDIRECT_LOOP:
      return "too many redirects";
    case STATUS_RESUMING_FILES_MISMATCH:
    case STATUS_CONTENT_TYPE_MISMATCH:
      // FetchJob::OnCriticalError removes the map for these two statuses and STATUS_DOWNLOADUP_NO,
      // which makes End delete the partial file. Keep both lists in step, or the message becomes
      // untrue.
      return "the file on the server changed since the partial download, which was dropped";
    case STATUS_DOWNLOADUP_NO:
      return "the server no longer sends parts of the file, so the partial download was dropped";
    case STATUS_FTP_LOGIN_DENIDED:
      return "FTP login refused" + Reply(context.ftpReply, errorCode);
    case STATUS_FTP_PASV_ERROR:
      return "FTP server refused a passive data connection" + Reply(context.ftpReply, errorCode);
    case STATUS_FTP_CWD_FAILED:
      return "FTP folder not found" + Reply(context.ftpReply, errorCode);
    case STATUS_FTP_CONNECTION_CLOSED:
      return "FTP server closed the connection";
    case STATUS_FTP_RETR_FAILED:
      return "FTP server refused the file" + Reply(context.ftpReply, errorCode);
    case STATUS_NOT_ENOUGH_SPACE:
      return "not enough free space on the disk for the file";
    case STATUS_UNKNOWN_ERROR:
      return "unexpected failure while downloading (is the target file writable?)";
    default:
      // A status without a case keeps both numbers, so that it can still be traced.
      return "download failed (engine status " + std::to_string(status) + ", error " + std::to_string(errorCode) + ")";
  }
}

std::string DescribeEngineStop(const std::string& redirectedTo) {
  // An empty address, when no redirect was seen, falls through to the general text.
  if (redirectedTo.starts_with("ftp://")) {
    return "the server redirected to " + redirectedTo + ", which changes the protocol to FTP: not followed";
  }
  return "stopped by the engine";
}
