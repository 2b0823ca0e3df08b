#pragma once
// A file manager on a test's private bus that records what it was asked to show.

#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <mutex>

class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown() const
    {
        std::lock_guard lock(_mutex);
        return _shown;
    }
public slots:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        (void)startupId;
        std::lock_guard lock(_mutex);
        _shown << uris;
    }

private:
    mutable std::mutex _mutex;
    QStringList _shown;
};
