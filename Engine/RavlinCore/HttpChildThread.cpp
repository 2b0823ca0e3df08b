/*
 * Fetches one segment of a job's file: the request asks for its range, and nothing is written
 * unless the answer matches.
 */
#include <string>
#include <vector>

#include "RavlinCore/HttpThread.h"

namespace Threads {

HttpChildThread::HttpChildThread(bool secure, WorkerHost* manager, Manager::JobContext& job, int32_t jobId)
    : HttpParentThread(secure, manager, job, jobId) {}

void HttpChildThread::BuildRequestHeaders(std::string& request, const std::string& host,
                                          const std::vector<std::string>& cookies) {
  HttpParentThread::BuildRequestHeaders(request, host, cookies);
  // Acquires the segment on the first request; after a redirect the same one is asked for again.
  AppendRange(request);
}

int32_t HttpChildThread::Run() {
  return End(RunSteps([this] {
    std::string body;
    SendRequest(body);
    return FetchRange(body);
  }));
}

}  // namespace Threads
