/*
 * Sorts a worker's status into the class that decides what becomes of its job, with one stateless
 * switch.
 */
#include "RavlinCore/WorkerResult.h"

#include "RavlinCore/Exceptions.h"

namespace Threads {

ResultClass ClassifyResult(int32_t status) {
  using namespace Exceptions;
  switch (status) {
    case STATUS_DONE:
    case STATUS_DOWNLOADUP_NO:
      return ResultClass::Success;
    case STATUS_STOPPED:
      return ResultClass::Stopped;
    case STATUS_PROTOCOL_CHANGED:
      return ResultClass::ProtocolChanged;
    // Failed lookups, connections, sends and receives count as resumable, whether direct or
    // through a proxy, and so do the two FTP session statuses at the end.
    case STATUS_ADDR_FAIL:
    case STATUS_CONNECT_ERROR:
    case STATUS_SEND_REQUEST_ERROR:
    case STATUS_RECEIVE_ERROR:
    case STATUS_SOCKS5_ADDR_FAILED:
    case STATUS_SOCKS5_CONNECT_FAILED:
    case STATUS_SOCKS5_SEND_FAILED:
    case STATUS_SOCKS5_RECV_FAILED:
    case STATUS_SOCKS5_FAILED:
    case STATUS_SOCKS4_ADDR_FAILED:
    case STATUS_SOCKS4_CONNECT_FAILED:
    case STATUS_SOCKS4_SEND_FAILED:
    case STATUS_SOCKS4_RECV_FAILED:
    case STATUS_HTTPPROXY_ADDR_FAILED:
    case STATUS_HTTPPROXY_CONNECT_FAILED:
    case STATUS_RESUMABLE_RESERVED:
    case STATUS_FTP_LOGIN_DENIDED:
    case STATUS_FTP_CONNECTION_CLOSED:
      return ResultClass::Resumable;
    // A status with no case above lands here, so a new one is critical until it is listed.
    default:
      return ResultClass::Critical;
  }
}

}  // namespace Threads
