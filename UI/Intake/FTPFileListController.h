#pragma once
// The files of an FTP folder, each ticked at first, for the user to choose the ones to fetch. It ends with
// `finished(1)` on Download and `finished(0)` on Cancel or when closed. Main thread only.

#include "Platform/Value.h"
#include "UI/Controls/KavoCustomWindow.h"

#include <vector>

class FtpFileListModel;
class QAction;
class QMenu;
class QPushButton;
class QTableView;

class FTPFileListController : public KavoCustomWindow {
    Q_OBJECT
public:
    static constexpr int titleBarHeight = 23;

    explicit FTPFileListController(QWidget* parent = nullptr);

    void setFileList(const Platform::Array& entries);
    // The folder's address, shown as the title.
    void setTitle(const QString& title);
    const std::vector<bool>& validFileList() const;

    FtpFileListModel* model() const { return _model; }
    QTableView* ftpFileView() const { return _ftpFileView; }
    QPushButton* btnDownload() const { return _btnDownload; }
    QPushButton* btnCancel() const { return _btnCancel; }
    QMenu* menu() const { return _menu; }

    // The selected row's tick flips; nothing without a selected row.
    void doubleActionX();

signals:
    void finished(int code);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Return downloads, Escape cancels: no dialog's default button here.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void end(int code);

    FtpFileListModel* _model;
    QTableView* _ftpFileView;
    QPushButton* _btnCancel;
    QPushButton* _btnDownload;
    QMenu* _menu;
    bool _ended = false;
};
