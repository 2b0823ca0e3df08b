#pragma once
// The files, folders and web pages the windows open (QDesktopServices::openUrl) go to xdg-open with a standard
// error of its own (Platform::Desktop::openWithDesktop): Qt's own xdg-open would write into our log, it and
// whatever it starts. A failure to start is logged. Main thread only.

#include <QtCore/QObject>
#include <QtCore/QUrl>

class QCoreApplication;

class DesktopOpening : public QObject {
    Q_OBJECT
public:
    // The schemes the windows open.
    static constexpr const char* schemes[] = {"file", "http", "https"};

    // Takes the schemes for as long as the application lives.
    static void install(QCoreApplication& application);

    explicit DesktopOpening(QObject* parent);
    ~DesktopOpening() override;

public slots:
    void open(const QUrl& url);
};
