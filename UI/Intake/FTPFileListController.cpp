#include "UI/Intake/FTPFileListController.h"

#include "UI/Controls/BackgroundViews.h"
#include "UI/Controls/KavoTitleBarView.h"
#include "UI/Controls/Localized.h"
#include "UI/Intake/FtpFileListModel.h"
#include "UI/Intake/TickMenu.h"
#include "UI/Intake/TickTable.h"

#include <QtGui/QAction>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

FTPFileListController::FTPFileListController(QWidget* parent)
    : ChoiceWindow(parent),
      _model(new FtpFileListModel(this)),
      _ftpFileView(TickTable::make(_model, false)),
      _menu(new QMenu(this))
{
    setObjectName("FTPFileList");
    resize(600, 400);
    setMinimumSize(420, 260);
    QHeaderView* header = _ftpFileView->horizontalHeader();
    header->resizeSection(FtpFileListModel::DateColumn, 150);
    header->resizeSection(FtpFileListModel::SizeColumn, 90);

    setChoiceButtons(new QPushButton(Localized::text("DownloadButton")),
                     new QPushButton(Localized::text("CancelButton")));
    auto* background = new KavoMainView;
    auto* content = new QVBoxLayout(background);
    content->addWidget(_ftpFileView);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnCancel());
    bottom->addWidget(btnDownload());
    content->addLayout(bottom);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, titleBarHeight, 0, 0);
    layout->addWidget(background);
    repositionTitleBar();

    _menu->addAction(Localized::text("TagMenu_Select_All"), _model, &FtpFileListModel::checkAll)
        ->setData(TickMenu::selectAllTag);
    _menu->addAction(Localized::text("TagMenu_Deselect_All"), _model, &FtpFileListModel::uncheckAll)
        ->setData(TickMenu::deselectAllTag);
    TickTable::attachMenu(_ftpFileView, _menu, [this](int tag) { return _model->validateMenuItem(tag); });

    connect(_ftpFileView, &QTableView::doubleClicked, this, &FTPFileListController::doubleActionX);
    btnDownload()->setDefault(true);
}

void FTPFileListController::setFileList(const Platform::Array& entries)
{
    _model->setFileList(entries);
}

void FTPFileListController::setTitle(const QString& title)
{
    setWindowTitle(title);
    titleBarView()->setTitleValue(title);
}

const std::vector<bool>& FTPFileListController::validFileList() const
{
    return _model->validFileList();
}

void FTPFileListController::doubleActionX()
{
    const QModelIndex current = _ftpFileView->selectionModel()->currentIndex();
    if (current.isValid() && _ftpFileView->selectionModel()->isRowSelected(current.row()))
        _model->flip(current.row());
}
