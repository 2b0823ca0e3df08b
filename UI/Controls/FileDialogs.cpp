/*
 * Each chooser builds a fresh QFileDialog for its purpose and passes it to openDialog, which shows
 * it without blocking, so the choice arrives later through the callback. The dialog frees itself
 * after closing. FileDialogs::shared picks between a replacement set by setShared and a built-in
 * instance made on first use.
 */
#include "UI/Controls/FileDialogs.h"

#include <QtWidgets/QFileDialog>

namespace {

FileDialogs* installedDialogs = nullptr;

void openDialog(QFileDialog* dialog, FileDialogs::Done done)
{
    // Nobody keeps a pointer to the dialog, so closing it has to free it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(dialog->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    // The chosen files are read while the dialog still exists. An accepted result with an empty
    // selection reaches the callback as nullopt, just like a cancel, and an empty callback is
    // skipped.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        const QStringList chosen = dialog->selectedFiles();
        if (done)
            done(result == QDialog::Accepted && !chosen.isEmpty() ? std::optional(chosen.front()) : std::nullopt);
    });
    dialog->open();
}

} // namespace

FileDialogs& FileDialogs::shared()
{
    static QtFileDialogs qtDialogs;
    return installedDialogs ? *installedDialogs : qtDialogs;
}

void FileDialogs::setShared(FileDialogs* dialogs)
{
    installedDialogs = dialogs;
}

void QtFileDialogs::chooseFolder(QWidget* window, const QString& startFolder, Done done)
{
    auto* dialog = new QFileDialog(window, QString(), startFolder);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    openDialog(dialog, std::move(done));
}

void QtFileDialogs::chooseSaveFile(QWidget* window, const QString& suggestedPath, Done done)
{
    auto* dialog = new QFileDialog(window, QString(), suggestedPath);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    openDialog(dialog, std::move(done));
}

void QtFileDialogs::chooseOpenFile(QWidget* window, const QString& startFolder, const QStringList& nameFilters,
                                   Done done)
{
    auto* dialog = new QFileDialog(window, QString(), startFolder);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(nameFilters);
    openDialog(dialog, std::move(done));
}
