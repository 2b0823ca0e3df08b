/*
 * Shows a list of links with ticks and turns clicks, menu commands, group choices and searches
 * into calls on one UrlListModel. The model holds the entries and ticks; its signals come back
 * here, where ticksChanged refreshes the title and enabled states and filled rebuilds the texts
 * and groups as well. The window keeps no tick state of its own, so a new command should change
 * the model and let the signals update the controls.
 */
#include "UI/Intake/KavoUrlListController.h"

#include "UI/Controls/BackgroundViews.h"
#include "UI/Controls/KavoTitleBarView.h"
#include "UI/Controls/Localized.h"
#include "UI/Intake/TickMenu.h"
#include "UI/Intake/TickTable.h"
#include "UI/Intake/UrlListModel.h"

#include <QtGui/QAction>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

KavoUrlListController::KavoUrlListController(Platform::Array groups, QWidget* parent)
    : ChoiceWindow(parent),
      _model(new UrlListModel(std::move(groups), this)),
      _filters(new QComboBox),
      _filter(new QLineEdit),
      _fileView(TickTable::make(_model, true)),
      _btnSelectAll(new QPushButton),
      _btnDeselectAll(new QPushButton),
      _menu(new QMenu(this))
{
    setObjectName("KavoUrlList");
    resize(640, 420);
    setMinimumSize(460, 280);

    _filter->setClearButtonEnabled(true);
    // The layout below places btnCancel() and btnDownload(), so the base class is given its
    // buttons before that.
    setChoiceButtons(new QPushButton, new QPushButton, _filter);
    auto* background = new KavoMainView;
    auto* content = new QVBoxLayout(background);
    auto* top = new QHBoxLayout;
    top->addWidget(_filters);
    top->addStretch();
    top->addWidget(_filter);
    content->addLayout(top);
    content->addWidget(_fileView);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(5);
    bottom->addWidget(_btnSelectAll);
    bottom->addWidget(_btnDeselectAll);
    bottom->addStretch();
    bottom->addWidget(btnCancel());
    bottom->addWidget(btnDownload());
    content->addLayout(bottom);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, titleBarHeight, 0, 0);
    layout->addWidget(background);
    repositionTitleBar();

    // The actions start without text, which initGUI fills in. Their tags are what validateMenu
    // passes to the model to ask whether a command applies.
    _miSelectAll = _menu->addAction(QString(), _model, &UrlListModel::checkAll);
    _miDeselectAll = _menu->addAction(QString(), _model, &UrlListModel::uncheckAll);
    _miInvert = _menu->addAction(QString(), _model, &UrlListModel::invert);
    _miSelectAll->setData(TickMenu::selectAllTag);
    _miDeselectAll->setData(TickMenu::deselectAllTag);
    _miInvert->setData(TickMenu::invertTag);
    TickTable::attachMenu(_fileView, _menu, [this](int tag) { return _model->validateMenuItem(tag); });

    connect(_btnSelectAll, &QPushButton::clicked, _model, &UrlListModel::checkAll);
    connect(_btnDeselectAll, &QPushButton::clicked, _model, &UrlListModel::uncheckAll);
    connect(_fileView, &QTableView::doubleClicked, this, &KavoUrlListController::doubleActionX);
    connect(_filter, &QLineEdit::returnPressed, this, &KavoUrlListController::search);
    // QComboBox emits activated only for a choice by the user, so refilling the pop-up in initGUI
    // does not set off a filter.
    connect(_filters, &QComboBox::activated, this, &KavoUrlListController::selectFilterAction);
    connect(_model, &UrlListModel::ticksChanged, this, &KavoUrlListController::updateWindowTitle);
    // The groups count the whole list.
    connect(_model, &UrlListModel::filled, this, &KavoUrlListController::initGUI);
    btnDownload()->setDefault(true);
    // Runs last because it writes to the buttons, actions and title bar set up above.
    initGUI();
}

void KavoUrlListController::setUrlsList(Platform::Array entries)
{
    _model->setUrlsList(std::move(entries));
    _fileView->setFocus();
    initGUI();
}

void KavoUrlListController::setReferrer(const std::string& referrer)
{
    _referrer = referrer;
    updateWindowTitle();
}

Platform::Array KavoUrlListController::takeValidUrlList()
{
    return _model->takeValidUrlList();
}

// Runs at construction, after setUrlsList and when the model reports the list filled. Each run
// rebuilds the pop-up from nothing, so the choice made in it is not kept.
void KavoUrlListController::initGUI()
{
    btnDownload()->setText(Localized::text("DownloadButton"));
    btnCancel()->setText(Localized::text("CancelButton"));
    _btnSelectAll->setText(Localized::text("TagMenu_Select_All"));
    _btnDeselectAll->setText(Localized::text("TagMenu_Deselect_All"));
    _miSelectAll->setText(Localized::text("TagMenu_Select_All"));
    _miDeselectAll->setText(Localized::text("TagMenu_Deselect_All"));
    _miInvert->setText(Localized::text("menuInvert"));
    _filter->setPlaceholderText(Localized::text("lblExtensionSearch"));

    _filters->clear();
    for (const UrlListModel::FilterItem& item : _model->filterItems()) {
        // Each item carries the same tag; a group is told apart by its position alone.
        // selectFilterAction passes that position to the model, so the items must stay in the
        // order of filterItems().
        _filters->addItem(item.title, TickMenu::groupTag);
        // The item just added is the last one, hence count() - 1. Disabling a single item needs
        // the QStandardItemModel that a combo box uses by default; with another model the item
        // would stay enabled.
        if (auto* items = qobject_cast<QStandardItemModel*>(_filters->model()))
            items->item(_filters->count() - 1)->setEnabled(item.enabled);
    }
    updateWindowTitle();
}

// Besides the title, this brings the Download button, the tick commands and the context menu in
// line with the model, so it has to run after whatever changes ticks or the filling state.
void KavoUrlListController::updateWindowTitle()
{
    const QString title = _model->titleText();
    setWindowTitle(title);
    titleBarView()->setTitleValue(title);
    btnDownload()->setEnabled(_model->canDownload());
    // The commands that tick wait for the whole list, as Download does.
    const bool whole = !_model->isFilling();
    for (QWidget* command : std::initializer_list<QWidget*>{_btnSelectAll, _btnDeselectAll, _filters, _filter})
        command->setEnabled(whole);
    TickTable::validateMenu(_menu, [this](int tag) { return _model->validateMenuItem(tag); });
}

void KavoUrlListController::doubleActionX()
{
    // The current index can stay on a row that is no longer selected, for instance after a
    // Ctrl-click deselects it, so both are checked before the tick is flipped.
    const QModelIndex current = _fileView->selectionModel()->currentIndex();
    if (current.isValid() && _fileView->selectionModel()->isRowSelected(current.row()))
        _model->flip(current.row());
}

void KavoUrlListController::search()
{
    _model->search(_filter->text());
}

void KavoUrlListController::selectFilterAction(int index)
{
    // The model's answer becomes the text of the search field. setText emits no returnPressed, so
    // this does not call search().
    _filter->setText(_model->selectFilter(index));
}
