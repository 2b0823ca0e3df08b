// The bus caller of bulkadd_bench: another process, as the bus routes' real callers are (a second Kavo handing its
// command line over, a script, the extension host). Makes the calls of one route before the clock, says "ready" on
// stdout, sends them on a line from stdin, then waits until the bus has taken them all (a question to the bus,
// answered after every call sent before it). Meanwhile, from a connection of its own as another program would, it
// asks the program a question only its main thread answers, again as soon as each answer comes, until the next
// line from stdin; then it says on stdout how many it asked and the longest wait for an answer ("asked <n> longest
// <ms>"). It stays connected until stdin ends: the program asks the bus which user each caller is, which fails once
// the caller has gone.
//
// Usage: bulkadd_bus_caller <bus address> <route> <count> [<origin> | <links file>], the route one of
// - open: the bus's Open with that many links in one call;
// - addurl: Scripting.AddURL once for each link, in a burst;
// - addurls: Scripting.AddURLs with that many links;
// - extension: an extension URL carrying that many links through the bus's Open;
// - ask: no calls, only the questions, while the links arrive by another route (a person's paste).
// The benchmark's own links are on the origin given (one with "://", such as a refused port's), http://127.0.0.1
// unless given; with a links file (one a line), its first <count> links are sent instead.

#include <QCoreApplication>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "BulkLinks.h"
#include "Platform/SingleInstance.h"

namespace {

using Platform::SingleInstance;

QDBusMessage call(const char* interface, const char* method, const QList<QVariant>& arguments) {
  QDBusMessage message =
      QDBusMessage::createMethodCall(SingleInstance::serviceName, SingleInstance::objectPath, interface, method);
  message.setArguments(arguments);
  return message;
}

// The links file's links when one is given, the benchmark's own on the origin otherwise.
const char* linksFile = nullptr;
std::string origin = "http://127.0.0.1";

QStringList links(size_t count) {
  QStringList urls;
  urls.reserve(qsizetype(count));
  if (linksFile) {
    std::ifstream file(linksFile);
    for (std::string line; urls.size() < qsizetype(count) && std::getline(file, line);)
      if (!line.empty()) urls.append(QString::fromStdString(line));
    return urls;
  }
  for (size_t i = 0; i < count; ++i) urls.append(QString::fromStdString(bulkLink(i, origin)));
  return urls;
}

// The route's calls, in the order they are sent; none for a route not known.
std::vector<QDBusMessage> calls(const std::string& route, size_t count) {
  if (route == "open") return {call(SingleInstance::interfaceName, "Open", {links(count), QVariantMap{}})};
  if (route == "addurls")
    return {call(SingleInstance::scriptingInterfaceName, "AddURLs", {links(count), QVariantMap{}})};
  if (route == "extension") {
    const QString url = "openinkavo3://downloadAllWithKavo?urls=" + QUrl::toPercentEncoding(links(count).join("||"));
    return {call(SingleInstance::interfaceName, "Open", {QStringList{url}, QVariantMap{}})};
  }
  std::vector<QDBusMessage> each;
  if (route == "addurl")
    for (const QString& url : links(count))
      each.push_back(call(SingleInstance::scriptingInterfaceName, "AddURL", {url}));
  return each;
}

// Asks until told to stop: a scripting method the program does not know, which its main thread refuses.
class Asker {
 public:
  explicit Asker(const char* address)
      : _bus(QDBusConnection::connectToBus(QString::fromUtf8(address), "bulkadd-asker")),
        _thread([this] { askUntilStopped(); }) {}
  // The questions asked and the longest wait for an answer, in milliseconds.
  std::pair<size_t, double> stop() {
    _stop = true;
    _thread.join();
    return {_asked, _longest};
  }

 private:
  void askUntilStopped() {
    while (!_stop) {
      const auto asked = std::chrono::steady_clock::now();
      _bus.call(call(SingleInstance::scriptingInterfaceName, "NoSuchMethod", {}), QDBus::Block, 3600 * 1000);
      const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count();
      _longest = std::max(_longest, took);
      ++_asked;
    }
  }

  QDBusConnection _bus;
  std::atomic<bool> _stop{false};
  size_t _asked = 0;
  double _longest = 0;
  std::thread _thread;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr,
                 "usage: %s <bus address> <open|addurl|addurls|extension|ask> <count> [<origin> | <links file>]\n",
                 argv[0]);
    return 2;
  }
  if (argc == 5 && std::string_view(argv[4]).find("://") != std::string_view::npos)
    origin = argv[4];
  else if (argc == 5)
    linksFile = argv[4];
  const std::vector<QDBusMessage> route = calls(argv[2], std::strtoul(argv[3], nullptr, 10));
  if (route.empty() && std::string_view(argv[2]) != "ask") {
    std::fprintf(stderr, "bulkadd_bus_caller: no route %s\n", argv[2]);
    return 2;
  }
  QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(argv[1]), "bulkadd-caller");
  if (!bus.isConnected()) {
    std::fprintf(stderr, "bulkadd_bus_caller: %s\n", qPrintable(bus.lastError().message()));
    return 1;
  }
  std::puts("ready");
  std::fflush(stdout);
  std::string line;
  if (!std::getline(std::cin, line)) return 1;
  Asker asker(argv[1]);
  // Sent so, a call expects no answer: the bus keeps no count of answers owed for a flood of them.
  for (const QDBusMessage& message : route) bus.send(message);
  const QDBusMessage flushed = bus.call(
      QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId"),
      QDBus::Block, 3600 * 1000);
  if (flushed.type() != QDBusMessage::ReplyMessage) {
    std::fprintf(stderr, "bulkadd_bus_caller: the calls were not all sent: %s\n", qPrintable(flushed.errorMessage()));
    return 1;
  }
  std::getline(std::cin, line);
  const auto [asked, longest] = asker.stop();
  std::printf("asked %zu longest %.1f\n", asked, longest);
  std::fflush(stdout);
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
