// The folder pop-up: the automatic choice, the recent folders that still exist, and a chooser for another.
#include "UI/Intake/KavoNewEditTask.h"

#include "App/Intake/NewTaskDefaults.h"
#include "Platform/UserDefaults.h"
#include "UI/Controls/FileDialogs.h"
#include "UI/Controls/Localized.h"
#include "UI/Intake/RecentFolders.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileIconProvider>

#include <filesystem>

namespace {

Platform::UserDefaults& userDefaults()
{
    return Platform::UserDefaults::standardUserDefaults();
}

} // namespace

void KavoNewEditTask::buildFoldersMenu()
{
    // Clearing, filling and the final setCurrentIndex all move the current entry; blocked until
    // return, the list does not report these moves as choices of the user.
    const QSignalBlocker quiet(_lstFolder);
    _lstFolder->clear();
    _lstFolder->addItem(Localized::text("menuNewTaskAutoFolder"));
    const Platform::Dictionary saved = userDefaults().dictionaryForKey(NewTaskDefaults::defaultsKey);
    const std::vector<std::string> folders = RecentFolders::menuFolders(
        userDefaults().arrayForKey("RecentFolders"), Platform::lookup(saved, "Folder").toString(), RecentFolders::cap(),
        [](const std::string& path) {
            // The overload with an error code answers false for a path it cannot examine, where
            // the other would throw.
            std::error_code error;
            return std::filesystem::is_directory(path, error);
        });
    static const QFileIconProvider icons;
    if (!folders.empty())
        _lstFolder->insertSeparator(_lstFolder->count());
    for (const std::string& folder : folders) {
        const QString path = QString::fromStdString(folder);
        const QFileInfo info(path);
        // A root such as "/" has no last part, so its whole path is the title; "/data/Films" shows
        // as Films. The tooltip holds the full path and tells folders of the same name apart.
        const QString title = info.fileName().isEmpty() ? QDir::toNativeSeparators(path) : info.fileName();
        _lstFolder->addItem(icons.icon(info).pixmap(16, 16), title, path);
        _lstFolder->setItemData(_lstFolder->count() - 1, path, Qt::ToolTipRole);
    }
    _lstFolder->insertSeparator(_lstFolder->count());
    _lstFolder->addItem(Localized::text("menuNewTaskAddFolder"));
    // The mark sits in a role of its own, so this entry carries no path and findData in setFolder
    // cannot match it.
    _lstFolder->setItemData(_lstFolder->count() - 1, true, addFolderRole);
    _lstFolder->setCurrentIndex(0);
}

void KavoNewEditTask::addFolderAction()
{
    FileDialogs::shared().chooseFolder(this, QDir::homePath(), [this](std::optional<QString> path) {
        if (!path) {
            // After a cancelled chooser the list must not stay on the add-folder entry, so it goes
            // back to automatic.
            _lstFolder->setCurrentIndex(0);
            return;
        }
        RecentFolders::saveBookmark(userDefaults(), path->toStdString());
        setFolder(path->toStdString());
    });
}

void KavoNewEditTask::addToRecentFolders(const std::string& path)
{
    RecentFolders::add(userDefaults(), path);
}

// The path joins the recent folders before the menu is rebuilt, since the menu is made from them.
void KavoNewEditTask::setFolder(const std::string& path)
{
    addToRecentFolders(path);
    buildFoldersMenu();
    const int index = _lstFolder->findData(QString::fromStdString(path));
    // findData gives -1 for a path the menu left out, such as a folder that no longer exists; that
    // falls back to 0, the automatic choice.
    _lstFolder->setCurrentIndex(index > 0 ? index : 0);
}

std::optional<std::string> KavoNewEditTask::chosenFolder() const
{
    // Covers both the automatic entry, 0, and a list without a current entry, -1.
    if (_lstFolder->currentIndex() <= 0)
        return std::nullopt;
    return _lstFolder->currentData().toString().toStdString();
}
