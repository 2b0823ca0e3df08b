#pragma once
// The download-folder pop-up: the chosen folder first, then (when enabled) the recent folders, then an item
// to choose another folder. A chosen folder that cannot be written to is refused with an alert.

#include <QtWidgets/QPushButton>

#include <string_view>

class QMenu;

class KavoPathPopUpButton : public QPushButton {
    Q_OBJECT
public:
    explicit KavoPathPopUpButton(QWidget* parent = nullptr);

    // The user-defaults array of recent folders, newest first.
    static constexpr std::string_view recentFoldersKey = "RecentFolders";

    // How many recent folders are kept (10 unless set); 0 keeps none.
    static int maximumRecentFolders();
    static void setMaximumRecentFolders(int count);

    const QString& path() const { return _path; }
    // Stores the folder ("~" expanded; empty means the Downloads folder) and rebuilds the menu.
    void setPath(const QString& path);
    bool enableRecent() const { return _enableRecent; }
    void setEnableRecent(bool enable);

    void buildFoldersMenu();
    QMenu* foldersMenu() const { return _menu; }
    // The folder items and separators in menu order, the add item last.
    int indexOfSelectedItem() const { return _selected; }
    QAction* selectedItem() const;
    void selectItemAtIndex(int index);

    // Opens the folder panel, modal to the window (later, after the menu has closed).
    void addFolderAction();
    // Takes the folder the panel chose.
    void addFolderActionDidEnd(const QString& path);
    // Puts the folder first in the recent list, once, and cuts the list to the maximum.
    void addToRecentFolders(const QString& path);

private:
    QAction* folderMenuItemForPath(const QString& path);
    void addFolderActionHandler();

    QString _path;
    bool _enableRecent = false;
    QMenu* _menu;
    int _selected = -1;
};
