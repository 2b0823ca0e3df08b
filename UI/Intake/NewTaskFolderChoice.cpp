/*
 * Keeps the folder pop-up in step with the recent folders in the user defaults. The menu is
 * rebuilt from those defaults each time, so a new folder must be stored before the rebuild and
 * selected after it. Item 0, the automatic choice, carries no path; the folder items carry theirs
 * as item data, and selecting and reading back both go through that data. When no folder is
 * chosen, tagFolderFor finds one through the tagger.
 */
#include "UI/Intake/NewTaskFolderChoice.h"

#include "App/Intake/NewTaskDefaults.h"
#include "Model/Tags/KavoTagger.h"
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

std::string tagPath(const RVTag::Ptr& tag)
{
    return tag && tag->path() ? *tag->path() : std::string();
}

} // namespace

NewTaskFolderChoice::NewTaskFolderChoice(QObject* parent) : QObject(parent), _lstFolder(new QComboBox)
{
    // activated comes only from the user's own choice, so selecting an item from code does not
    // open the chooser.
    connect(_lstFolder, &QComboBox::activated, this, [this](int index) {
        if (_lstFolder->itemData(index, addFolderRole).toBool())
            addFolderAction();
    });
}

void NewTaskFolderChoice::buildFoldersMenu()
{
    // Clearing and refilling moves the current index several times; listeners must not take that
    // for a choice.
    const QSignalBlocker quiet(_lstFolder);
    _lstFolder->clear();
    _lstFolder->addItem(Localized::text("menuNewTaskAutoFolder"));
    const Platform::Dictionary saved = userDefaults().dictionaryForKey(NewTaskDefaults::defaultsKey);
    const std::vector<std::string> folders = RecentFolders::menuFolders(
        userDefaults().arrayForKey("RecentFolders"), Platform::lookup(saved, "Folder").toString(), RecentFolders::cap(),
        [](const std::string& path) {
            // The error_code form does not throw, so a path that cannot be read simply counts as
            // no folder and is left out.
            std::error_code error;
            return std::filesystem::is_directory(path, error);
        });
    static const QFileIconProvider icons;
    if (!folders.empty())
        _lstFolder->insertSeparator(_lstFolder->count());
    for (const std::string& folder : folders) {
        const QString path = QString::fromStdString(folder);
        const QFileInfo info(path);
        // A root such as / has no last part and shows its whole path, while /home/media shows
        // media. The tooltip holds the full path, which tells folders of the same name apart.
        const QString title = info.fileName().isEmpty() ? QDir::toNativeSeparators(path) : info.fileName();
        _lstFolder->addItem(icons.icon(info).pixmap(16, 16), title, path);
        _lstFolder->setItemData(_lstFolder->count() - 1, path, Qt::ToolTipRole);
    }
    _lstFolder->insertSeparator(_lstFolder->count());
    _lstFolder->addItem(Localized::text("menuNewTaskAddFolder"));
    _lstFolder->setItemData(_lstFolder->count() - 1, true, addFolderRole);
    _lstFolder->setCurrentIndex(0);
}

void NewTaskFolderChoice::addFolderAction()
{
    FileDialogs::shared().chooseFolder(_lstFolder->window(), QDir::homePath(), [this](std::optional<QString> path) {
        if (!path) {
            // The click left the add item current, so cancelling has to move the selection off it.
            _lstFolder->setCurrentIndex(0);
            return;
        }
        RecentFolders::saveBookmark(userDefaults(), path->toStdString());
        setFolder(path->toStdString());
    });
}

void NewTaskFolderChoice::addToRecentFolders(const std::string& path)
{
    RecentFolders::add(userDefaults(), path);
}

void NewTaskFolderChoice::setFolder(const std::string& path)
{
    addToRecentFolders(path);
    buildFoldersMenu();
    // findData gives -1 when the rebuilt menu left the folder out, for instance because it does
    // not exist; the automatic item is then selected.
    const int index = _lstFolder->findData(QString::fromStdString(path));
    _lstFolder->setCurrentIndex(index > 0 ? index : 0);
}

void NewTaskFolderChoice::selectSaved(const std::string& path)
{
    _lstFolder->setCurrentIndex(0);
    if (path.empty())
        return;
    // Unlike setFolder this neither rebuilds the menu nor touches the recent folders, so the menu
    // must have been built before.
    const int index = _lstFolder->findData(QString::fromStdString(path));
    if (index > 0)
        _lstFolder->setCurrentIndex(index);
}

void NewTaskFolderChoice::reset()
{
    _lstFolder->setCurrentIndex(0);
    _lstFolder->setEnabled(true);
}

void NewTaskFolderChoice::setEnabled(bool enabled)
{
    _lstFolder->setEnabled(enabled);
}

std::optional<std::string> NewTaskFolderChoice::chosenFolder() const
{
    if (_lstFolder->currentIndex() <= 0)
        return std::nullopt;
    return _lstFolder->currentData().toString().toStdString();
}

std::string NewTaskFolderChoice::tagFolderFor(bool editing, const QStringList& tokens,
                                              const std::vector<std::string>& autoTags) const
{
    if (!_tagger)
        return {};
    // The field's tags count only while editing. The first match decides alone: if that tag has no
    // folder the result is empty, and the later choices are not tried.
    if (editing && !tokens.isEmpty())
        return tagPath(_tagger->tagWithNameFromSender(tokens.front().toStdString(), "NewTask"));
    if (!autoTags.empty())
        return tagPath(_tagger->tagWithName(autoTags.front(), false));
    return tagPath(_tagger->defaultTag());
}
