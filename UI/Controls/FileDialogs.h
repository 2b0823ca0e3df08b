#pragma once
// Open and save panels behind an interface: the real one shows a window-modal QFileDialog, tests script
// the chosen paths with a fake. Main thread only.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

class QWidget;

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    using Done = std::function<void(std::optional<QString> path)>; // nothing when cancelled

    // One existing folder (new folders may be made in the panel), modal to `window`.
    virtual void chooseFolder(QWidget* window, const QString& startFolder, Done done) = 0;
    // A file name to save under, modal to `window`.
    virtual void chooseSaveFile(QWidget* window, const QString& suggestedPath, Done done) = 0;
    // One existing file matching one of `nameFilters` ("*.desktop"), modal to `window`.
    virtual void chooseOpenFile(QWidget* window, const QString& startFolder, const QStringList& nameFilters,
                                Done done) = 0;

    // The panels the controls use: the QFileDialog ones unless others were installed.
    static FileDialogs& shared();
    // Null puts the QFileDialog ones back. Not owned.
    static void setShared(FileDialogs* dialogs);
};

class QtFileDialogs : public FileDialogs {
public:
    void chooseFolder(QWidget* window, const QString& startFolder, Done done) override;
    void chooseSaveFile(QWidget* window, const QString& suggestedPath, Done done) override;
    void chooseOpenFile(QWidget* window, const QString& startFolder, const QStringList& nameFilters,
                        Done done) override;
};
