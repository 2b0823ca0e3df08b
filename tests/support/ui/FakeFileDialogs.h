#pragma once
// File dialogs answered from a script, each call recorded.

#include "UI/Controls/FileDialogs.h"

#include <deque>
#include <vector>

class FakeFileDialogs : public FileDialogs {
public:
    struct Call {
        QWidget* window;
        QString start;
        QStringList nameFilters; // of an open panel
    };

    // Chosen paths in order (nothing = cancelled); a call beyond the script is cancelled.
    std::deque<std::optional<QString>> script;
    std::vector<Call> calls;

    // Both answer at once, before returning.
    void chooseFolder(QWidget* window, const QString& startFolder, Done done) override;
    void chooseSaveFile(QWidget* window, const QString& suggestedPath, Done done) override;
    void chooseOpenFile(QWidget* window, const QString& startFolder, const QStringList& nameFilters,
                        Done done) override;

private:
    void answer(QWidget* window, const QString& start, Done& done);
};
