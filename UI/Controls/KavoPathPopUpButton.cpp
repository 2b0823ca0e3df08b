/*
 * The button's menu offers the current folder first, then the recent folders if enabled, then an
 * entry that opens a folder chooser. buildFoldersMenu recreates the whole menu from _path and the
 * stored list, and selectItemAtIndex copies an entry's text and icon to the button. A newly chosen
 * folder must be writable before it becomes the path and is put at the head of the recent list in
 * the user defaults.
 */
#include "UI/Controls/KavoPathPopUpButton.h"

#include "Platform/Folders.h"
#include "Platform/UserDefaults.h"
#include "UI/Controls/AlertPresenter.h"
#include "UI/Controls/FileDialogs.h"
#include "UI/Controls/ImageStore.h"
#include "UI/Controls/Localized.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtWidgets/QFileIconProvider>
#include <QtWidgets/QMenu>

#include <unistd.h>

namespace {

// One limit for all buttons; changing it trims the stored list only at the next addition.
int recentMaximum = 10;

// The recent list as stored; anything but text in it is ignored.
QStringList storedRecentFolders()
{
    QStringList folders;
    for (const Platform::Value& entry :
         Platform::UserDefaults::standardUserDefaults().arrayForKey(KavoPathPopUpButton::recentFoldersKey))
        if (const std::string* text = entry.asString())
            folders.append(QString::fromStdString(*text));
    return folders;
}

// With home at /home/user, "~/Music" becomes "/home/user/Music": mid(1) drops the tilde and keeps
// the slash. A form such as "~other/Music" is returned unchanged.
QString expandTilde(const QString& path)
{
    const QString home = QString::fromStdString(Platform::Folders::home().string());
    if (path == "~")
        return home;
    if (path.startsWith("~/"))
        return home + path.mid(1);
    return path;
}

bool isWritableFolder(const QString& path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

} // namespace

KavoPathPopUpButton::KavoPathPopUpButton(QWidget* parent) : QPushButton(parent), _menu(new QMenu(this))
{
    setMenu(_menu);
    buildFoldersMenu();
}

int KavoPathPopUpButton::maximumRecentFolders()
{
    return recentMaximum;
}

void KavoPathPopUpButton::setMaximumRecentFolders(int count)
{
    recentMaximum = std::max(0, count);
}

void KavoPathPopUpButton::setPath(const QString& path)
{
    _path = path;
    buildFoldersMenu();
}

void KavoPathPopUpButton::setEnableRecent(bool enable)
{
    _enableRecent = enable;
    buildFoldersMenu();
}

void KavoPathPopUpButton::buildFoldersMenu()
{
    _menu->clear();
    _menu->setTitle("Folders");
    // An empty path falls back to the downloads folder. Since the result is written to _path, the
    // chooser and later comparisons work with the expanded form.
    if (_path.isEmpty())
        _path = QString::fromStdString(Platform::Folders::downloads().string());
    _path = expandTilde(_path);

    _menu->addAction(folderMenuItemForPath(_path));
    const QStringList recent = _enableRecent ? storedRecentFolders() : QStringList();
    if (!recent.isEmpty()) {
        _menu->addSeparator();
        for (const QString& folder : recent)
            _menu->addAction(folderMenuItemForPath(folder));
    }
    _menu->addSeparator();
    QAction* add = _menu->addAction(Localized::text("menuNewTaskAddFolder"));
    connect(add, &QAction::triggered, this, &KavoPathPopUpButton::addFolderAction);
    // Rebuilding always returns the selection to the first entry, which is the current path.
    selectItemAtIndex(0);
}

QAction* KavoPathPopUpButton::folderMenuItemForPath(const QString& path)
{
    const QFileInfo info(path);
    // The root folder and paths ending in a slash have an empty file name, so the whole path is
    // shown for them.
    const QString name = info.fileName().isEmpty() ? path : info.fileName();
    QIcon icon;
    if (info.exists())
        icon = QFileIconProvider().icon(info);
    if (icon.pixmap(16, 16).isNull()) // no icon theme
        icon = QIcon(ImageStore::named("folder", QSize(16, 16)));
    // The menu is the parent of the item, so clearing the menu on a rebuild also deletes it.
    auto* item = new QAction(icon, name, _menu);
    item->setData(path);
    item->setToolTip(path);
    // The index is looked up when the item is triggered, because its position is not known until
    // it has been added to the menu.
    connect(item, &QAction::triggered, this, [this, item] { selectItemAtIndex(_menu->actions().indexOf(item)); });
    return item;
}

QAction* KavoPathPopUpButton::selectedItem() const
{
    const QList<QAction*> items = _menu->actions();
    // Indexes count separators and the add entry as well as folders. An index outside the menu
    // gives null, which leaves the button without text or icon.
    return _selected >= 0 && _selected < items.size() ? items.at(_selected) : nullptr;
}

void KavoPathPopUpButton::selectItemAtIndex(int index)
{
    // Only the selection and the button's look change here; _path keeps its value.
    _selected = index;
    const QAction* item = selectedItem();
    setText(item ? item->text() : QString());
    setIcon(item ? item->icon() : QIcon());
}

void KavoPathPopUpButton::addFolderAction()
{
    // The chooser opens from the event loop, after the handling of the menu's signal has returned.
    QTimer::singleShot(0, this, &KavoPathPopUpButton::addFolderActionHandler);
}

void KavoPathPopUpButton::addFolderActionHandler()
{
    FileDialogs::shared().chooseFolder(window(), _path, [this](std::optional<QString> chosen) {
        if (chosen)
            addFolderActionDidEnd(*chosen);
        else
            selectItemAtIndex(0);
    });
}

void KavoPathPopUpButton::addFolderActionDidEnd(const QString& path)
{
    // A refused folder changes neither the path nor the recent list; after the alert the button
    // shows the current path again.
    if (!isWritableFolder(path)) {
        AlertRequest alert;
        alert.style = AlertRequest::Style::Warning;
        alert.messageText = Localized::text("msgDONTHavePermission");
        alert.informativeText = Localized::textWithArguments("infoDONTHavePermission", {path});
        alert.buttons = {Localized::text("CancelButton")};
        AlertPresenter::shared().runModal(alert);
        selectItemAtIndex(0);
        return;
    }
    setPath(path);
    addToRecentFolders(path);
    // setPath built the menu before the folder was stored, so a second build is needed for the
    // recent section to include it.
    buildFoldersMenu();
    const QList<QAction*> items = _menu->actions();
    for (int i = 0; i < items.size(); ++i) {
        // The first entry carries _path, so the search stops there even when the same folder is
        // also listed among the recent ones.
        if (items.at(i)->data().toString() == _path) {
            selectItemAtIndex(i);
            break;
        }
    }
    if (const QAction* item = selectedItem(); item && item->data().isValid())
        setToolTip(Localized::format("%@: %@", {Localized::text("lblNewTaskFolder"), item->data().toString()}));
}

void KavoPathPopUpButton::addToRecentFolders(const QString& path)
{
    if (path.isEmpty() || !_enableRecent)
        return;
    QStringList folders = storedRecentFolders();
    // Removing the folder before putting it in front keeps the list free of a second copy: adding
    // B to A, B, C gives B, A, C. With a maximum of 2, C is then dropped, and a maximum of 0
    // stores an empty list.
    folders.removeAll(path);
    folders.prepend(path);
    while (folders.size() > recentMaximum)
        folders.removeLast();
    Platform::Array stored;
    for (const QString& folder : folders)
        stored.emplace_back(folder.toStdString());
    Platform::UserDefaults& defaults = Platform::UserDefaults::standardUserDefaults();
    defaults.setObject(std::move(stored), KavoPathPopUpButton::recentFoldersKey);
    defaults.synchronize();
}
