#pragma once
// The URL-list window: the links a page, a script or a paste handed over, each with a tick; buttons and a
// context menu to tick all, none or the inverse, a pop-up of file-kind groups and an extension search.
// Return in the search field searches. Main thread only.

#include "Platform/Value.h"
#include "UI/Intake/ChoiceWindow.h"

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class UrlListModel;

class KavoUrlListController : public ChoiceWindow {
    Q_OBJECT
public:
    // `groups` as the "AutoTags" list holds them.
    explicit KavoUrlListController(Platform::Array groups, QWidget* parent = nullptr);

    void setUrlsList(Platform::Array entries);
    void setReferrer(const std::string& referrer);
    const std::string& referrer() const { return _referrer; }
    // The entries with their ticks, handed over as the window closes.
    Platform::Array takeValidUrlList();

    UrlListModel* model() const { return _model; }
    QTableView* fileView() const { return _fileView; }
    QComboBox* filters() const { return _filters; }
    QLineEdit* filter() const { return _filter; }
    QPushButton* btnSelectAll() const { return _btnSelectAll; }
    QPushButton* btnDeselectAll() const { return _btnDeselectAll; }
    QAction* miSelectAll() const { return _miSelectAll; }
    QAction* miDeselectAll() const { return _miDeselectAll; }
    QAction* miInvert() const { return _miInvert; }

    // The selected row's tick flips; nothing without a selected row.
    void doubleActionX();
    void search();
    void selectFilterAction(int index);

private:
    void initGUI();
    void updateWindowTitle();

    UrlListModel* _model;
    std::string _referrer;
    QComboBox* _filters;
    QLineEdit* _filter;
    QTableView* _fileView;
    QPushButton* _btnSelectAll;
    QPushButton* _btnDeselectAll;
    QMenu* _menu;
    QAction* _miSelectAll;
    QAction* _miDeselectAll;
    QAction* _miInvert;
};
