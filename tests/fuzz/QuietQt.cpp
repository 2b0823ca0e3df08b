// Linked into the targets that read through Qt: Qt's warning for every rejected input would slow a fuzzing
// run to a crawl and bury its findings.
#include <QtCore/QtGlobal>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  return 0;
}
