#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// One remaining byte range of a download. A list of them is a job's segment map.
struct DownloadNode {
  int64_t start = 0;
  int64_t length = 0;  // -1 while the end is unknown
};

// The description of one job. A plain value: copies are deep, so a job can keep its own copies
// while the application and redirects change theirs.
struct DownloadEntity {
  std::string targetPath;
  std::vector<DownloadNode> downloadMap;
  std::string url;
  std::string server;
  std::string object;  // path and query, without the leading "/"
  std::string user;
  std::string password;
  std::string scheme;  // with its separator, e.g. "http://"
  std::string referrer;
  std::vector<std::string> cookies;  // "name=value" pieces
  std::string contentType;
  int32_t priority = 0;
  bool redirectedToFtp = false;
  bool useAuthorization = false;
  bool isScheduled = false;
  bool isSecureFtp = false;
  bool startSuspended = false;
  uint8_t protocol = 0;  // 1 HTTP, 2 HTTPS, 3 FTP, 0 not recognised
  uint8_t threadsCount = 5;
  int64_t fileSize = 0;       // 0 = unknown
  int32_t downloadLimit = 0;  // bytes per second, 0 = none
  int32_t uploadLimit = 0;
  uint16_t port = 80;
  bool remoteDateUnknown = false;
  struct tm remoteDate {};  // all zero = unknown
  // Which version of the remote file the bytes of downloadMap's file are from (its ETag or Last-Modified,
  // as OnRemoteValidatorKnown gave it); empty = unknown.
  std::string validator;
};
