/*
 * Lets the user edit a list of MIME types in a table, open the extensions page and help, and
 * manage stored logins when there is a keychain. The list lives in _mimeTypes and the table
 * mirrors it: adding, removing, sorting and restoring change the list and then call
 * reloadMimeTypes, which rebuilds the table in the same order, so a table row is also an index
 * into the list. Ticks travel the other way, through mimeTypeItemChanged. Pages are not opened
 * here but leave as the openURL signal.
 */
#include "UI/Preferences/BrowsersPane.h"

#include "UI/Controls/AlertPresenter.h"
#include "UI/Controls/HelpButton.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/ProgramInfo.h"
#include "UI/Intake/KavoKeychainController.h"
#include "UI/Preferences/PreferencesSeams.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

namespace {

// The table's columns, each showing the row key of the same place; the first carries the row's tick.
constexpr const char* columnKeys[] = {"descriptions", "mime", "extensions"};
// In the same order as columnKeys. The entry fields stand in another order, MIME type first, so
// their placeholders take titles 1, 0 and 2.
constexpr const char* columnTitles[] = {"prefMimeDescriptions", "prefMimeType", "prefMimeExtensions"};
constexpr int tickColumn = 0;

} // namespace

// The seams are kept by reference, so they must outlive the pane.
BrowsersPane::BrowsersPane(const PreferencesSeams& seams, QWidget* parent)
    : PreferencesPane(parent),
      _seams(seams),
      _btnInstallExt(new QPushButton(Localized::text("prefBtnInstallExt"), this)),
      _tblMimeTypes(new QTableWidget(0, 3, this)),
      _fldMime(new QLineEdit(this)),
      _fldDescript(new QLineEdit(this)),
      _fldExten(new QLineEdit(this)),
      _btnAddMimeType(new QPushButton("+", this)),
      _btnRemoveMimeType(new QPushButton(QString::fromUtf8("\u2212"), this)),
      _btnRestoreDefaults(new QPushButton(Localized::text("prefRestoreDefaults"), this)),
      _btnHelp(new KavoHelpButton(this))
{
    auto* extensions = new QHBoxLayout;
    auto* lblInstallExt = new QLabel(Localized::text("prefLblInstallExt"), this);
    lblInstallExt->setWordWrap(true);
    extensions->addWidget(lblInstallExt, 1);
    extensions->addWidget(_btnInstallExt);

    QStringList titles;
    for (const char* key : columnTitles)
        titles << Localized::text(key);
    _tblMimeTypes->setHorizontalHeaderLabels(titles);
    _tblMimeTypes->setSelectionBehavior(QAbstractItemView::SelectRows);
    _tblMimeTypes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _tblMimeTypes->verticalHeader()->hide();
    _tblMimeTypes->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    _tblMimeTypes->setWordWrap(false);
    _tblMimeTypes->setColumnWidth(0, 170);
    _tblMimeTypes->setColumnWidth(1, 230);
    _tblMimeTypes->horizontalHeader()->setStretchLastSection(true);
    // sectionClicked is emitted only for clickable sections, so sorting by a header click depends
    // on this.
    _tblMimeTypes->horizontalHeader()->setSectionsClickable(true);
    _fldMime->setPlaceholderText(titles[1]);
    _fldDescript->setPlaceholderText(titles[0]);
    _fldExten->setPlaceholderText(titles[2]);
    _btnRemoveMimeType->setEnabled(false);
    for (QPushButton* button : {_btnAddMimeType, _btnRemoveMimeType})
        button->setFixedWidth(32);

    auto* editing = new QHBoxLayout;
    editing->addWidget(_fldMime);
    editing->addWidget(_fldDescript);
    editing->addWidget(_fldExten);
    editing->addWidget(_btnAddMimeType);
    editing->addWidget(_btnRemoveMimeType);
    editing->addWidget(_btnRestoreDefaults);

    auto* column = new QVBoxLayout(this);
    column->addLayout(extensions);
    column->addWidget(new QLabel(Localized::text("prefCheckMimeType"), this));
    column->addWidget(_tblMimeTypes, 3);
    column->addLayout(editing);
    // Without a keychain _accountsContr stays null and the column has no logins part. With one,
    // the table and the logins share the spare height 3 to 2.
    if (_seams.keychain) {
        _accountsContr = new KavoKeychainController(
            {_seams.keychain, _seams.capture,
             [this](int64_t manual, int64_t count, int64_t type) { emit sendAddPassEvent(manual, count, type); }},
            this);
        _accountsContr->layout()->setContentsMargins(0, 0, 0, 0);
        _accountsContr->setCooker(_seams.cooker);
        _accountsContr->initController();
        column->addWidget(_accountsContr, 2);
    }
    column->addWidget(_btnHelp, 0, Qt::AlignRight);

    connect(_btnInstallExt, &QPushButton::clicked, this, [this] { btnInstallExtAction(); });
    connect(_btnRestoreDefaults, &QPushButton::clicked, this, [this] { setDefaultMimeTypes(); });
    connect(_btnAddMimeType, &QPushButton::clicked, this, [this] { didEndAddMimeTypeAction(); });
    connect(_btnRemoveMimeType, &QPushButton::clicked, this, [this] { removeMimeTypeAction(); });
    connect(_tblMimeTypes, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* item) { mimeTypeItemChanged(item); });
    connect(_tblMimeTypes, &QTableWidget::itemSelectionChanged, this,
            [this] { _btnRemoveMimeType->setEnabled(!_tblMimeTypes->selectionModel()->selectedRows().isEmpty()); });
    connect(_tblMimeTypes->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { sortMimeTypes(section); });
    connect(_btnHelp, &QAbstractButton::clicked, this, [this] {
        ProgramInfo::showHelpAction([this](const QUrl& url) {
            openAddress(url);
            return true;
        });
    });
}

// The MIME list is the open window's own and nothing of it is stored.
void BrowsersPane::setupSettings(const Platform::Dictionary& settings)
{
    (void)settings;
}

void BrowsersPane::storeSettings(Platform::Dictionary& shared)
{
    (void)shared;
}

// In the fully encoded form a space in a path goes out as %20 and letters outside ASCII as percent
// codes, so receivers get plain ASCII.
void BrowsersPane::openAddress(const QUrl& url)
{
    emit openURL(url.toString(QUrl::FullyEncoded).toStdString());
}

void BrowsersPane::btnInstallExtAction()
{
    ProgramInfo::openAddressForKey("KavoExtensionsURL", ProgramInfo::infoDictionary(), [this](const QUrl& url) {
        openAddress(url);
        return true;
    });
}

void BrowsersPane::setDefaultMimeTypes()
{
    _mimeTypes.restoreDefaults();
    reloadMimeTypes();
}

void BrowsersPane::didEndAddMimeTypeAction()
{
    // A refused entry leaves the list and the table as they were. The fields keep their text, so
    // it can be corrected and added again.
    if (!_mimeTypes.add(_fldMime->text().toStdString(), _fldDescript->text().toStdString(),
                        _fldExten->text().toStdString())) {
        AlertRequest request;
        request.style = AlertRequest::Style::Warning;
        request.messageText = Localized::text("msgErrorAddCatchingType");
        request.informativeText = Localized::text("infoErrorAddCatchingType");
        request.buttons = {Localized::text("OKButton")};
        AlertPresenter::shared().runModal(request);
        return;
    }
    reloadMimeTypes();
    _tblMimeTypes->scrollToBottom();
}

void BrowsersPane::removeMimeTypeAction()
{
    // The row numbers are gathered before anything changes, since they refer to the list as shown
    // and the reload clears the selection. They go over in a single call: removing row 1 by itself
    // would turn the old row 3 into row 2.
    std::vector<int> rows;
    for (const QModelIndex& index : _tblMimeTypes->selectionModel()->selectedRows())
        rows.push_back(index.row());
    _mimeTypes.remove(std::move(rows));
    reloadMimeTypes();
}

// Carries a user's tick into the list. itemChanged also fires for changes made by the code, so
// those during a reload, and those in columns without a tick, are passed over.
void BrowsersPane::mimeTypeItemChanged(QTableWidgetItem* item)
{
    if (_reloading || item->column() != tickColumn)
        return;
    const int row = item->row();
    const bool enabled = Platform::lookup(_mimeTypes.rows()[size_t(row)], "Enabled").toBool();
    // toggle is given no target state, so it is called only when the box and the stored flag
    // differ. With the flag on and the box still ticked, some other change to the item does
    // nothing.
    if ((item->checkState() == Qt::Checked) != enabled)
        _mimeTypes.toggle(row);
}

void BrowsersPane::sortMimeTypes(int column)
{
    // One direction serves the whole table and flips at each click, starting from false: the first
    // click sorts ascending, the second descending, even if it lands on another column.
    _sortAscending = !_sortAscending;
    _mimeTypes.sortBy(columnKeys[column], _sortAscending);
    _tblMimeTypes->horizontalHeader()->setSortIndicator(column,
                                                        _sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    _tblMimeTypes->horizontalHeader()->setSortIndicatorShown(true);
    reloadMimeTypes();
}

void BrowsersPane::reloadMimeTypes()
{
    // Keeps mimeTypeItemChanged out while the items are created, so filling the table cannot alter
    // the list it is being read from.
    _reloading = true;
    // A selection goes by position, and after a sort or a removal the same position may hold
    // another entry. Clearing it also switches the remove button off.
    _tblMimeTypes->clearSelection();
    const std::vector<Platform::Dictionary>& rows = _mimeTypes.rows();
    _tblMimeTypes->setRowCount(int(rows.size()));
    for (int row = 0; row < int(rows.size()); ++row) {
        for (int column = 0; column < 3; ++column) {
            const Platform::Dictionary& entry = rows[size_t(row)];
            auto* item =
                new QTableWidgetItem(QString::fromStdString(Platform::lookup(entry, columnKeys[column]).toString()));
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            if (column == tickColumn) {
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(Platform::lookup(entry, "Enabled").toBool() ? Qt::Checked : Qt::Unchecked);
            }
            // The table takes ownership of the item and deletes the one it replaces, so nothing is
            // freed here.
            _tblMimeTypes->setItem(row, column, item);
        }
    }
    _reloading = false;
}
