#pragma once
// The new-download dialog's folder pop-up: the automatic choice, the recent folders that still exist and a
// chooser for another; with the automatic choice, the folder of the tag that decides it. The dialog places the
// pop-up. Main thread only.

#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <optional>
#include <string>
#include <vector>

class KavoTagger;
class QComboBox;

class NewTaskFolderChoice : public QObject {
    Q_OBJECT
public:
    explicit NewTaskFolderChoice(QObject* parent = nullptr);

    QComboBox* list() const { return _lstFolder; }
    void setTagger(KavoTagger* tagger) { _tagger = tagger; }

    // The automatic item, the recent folders and the saved default folder that exist, the add item.
    void buildFoldersMenu();
    // The chooser, modal to the pop-up's window: a chosen folder is kept and selected, cancelling selects the
    // automatic item.
    void addFolderAction();
    // Adds the folder to the recent ones and selects it.
    void setFolder(const std::string& path);
    // The saved default: the automatic item for "", else the folder when the menu offers it.
    void selectSaved(const std::string& path);
    // The automatic item, open to choice.
    void reset();
    void setEnabled(bool enabled);
    // None for the automatic item.
    std::optional<std::string> chosenFolder() const;
    // With the automatic item: editing, the folder of the first of the field's tags; else that of the first tag
    // the address gets; else the default tag's. "" without a tagger or for a tag without a folder.
    std::string tagFolderFor(bool editing, const QStringList& tokens, const std::vector<std::string>& autoTags) const;

private:
    void addToRecentFolders(const std::string& path);

    // The add item carries this role.
    static constexpr int addFolderRole = Qt::UserRole + 1;

    KavoTagger* _tagger = nullptr;
    QComboBox* _lstFolder;
};
