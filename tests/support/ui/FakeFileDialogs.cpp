/*
 * Records each dialog call, then takes one path off the script and hands it to the callback before
 * returning.
 */
#include "support/ui/FakeFileDialogs.h"

void FakeFileDialogs::answer(QWidget* window, const QString& start, Done& done)
{
    calls.push_back({window, start, {}});
    // Stays empty once the script has run out, which `done` receives as a cancel; a scripted
    // nullopt does the same but uses up its turn.
    std::optional<QString> path;
    if (!script.empty()) {
        path = script.front();
        script.pop_front();
    }
    if (done)
        done(path);
}

void FakeFileDialogs::chooseFolder(QWidget* window, const QString& startFolder, Done done)
{
    answer(window, startFolder, done);
}

void FakeFileDialogs::chooseSaveFile(QWidget* window, const QString& suggestedPath, Done done)
{
    answer(window, suggestedPath, done);
}

void FakeFileDialogs::chooseOpenFile(QWidget* window, const QString& startFolder, const QStringList& nameFilters,
                                     Done done)
{
    answer(window, startFolder, done);
    calls.back().nameFilters = nameFilters;
}
