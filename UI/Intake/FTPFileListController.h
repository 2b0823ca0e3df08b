#pragma once
// The files of an FTP folder, each ticked at first, for the user to choose the ones to fetch. Main thread only.

#include "Platform/Value.h"
#include "UI/Intake/ChoiceWindow.h"

#include <vector>

class FtpFileListModel;
class QAction;
class QMenu;
class QTableView;

class FTPFileListController : public ChoiceWindow {
    Q_OBJECT
public:
    explicit FTPFileListController(QWidget* parent = nullptr);

    void setFileList(const Platform::Array& entries);
    // The folder's address, shown as the title.
    void setTitle(const QString& title);
    const std::vector<bool>& validFileList() const;

    FtpFileListModel* model() const { return _model; }
    QTableView* ftpFileView() const { return _ftpFileView; }
    QMenu* menu() const { return _menu; }

    // The selected row's tick flips; nothing without a selected row.
    void doubleActionX();

private:
    FtpFileListModel* _model;
    QTableView* _ftpFileView;
    QMenu* _menu;
};
