#pragma once
// Qt's warning for every rejected input would slow a fuzzing run to a crawl and bury its findings.
#include <QtCore/QtGlobal>

inline void DropQtMessages() {
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}
