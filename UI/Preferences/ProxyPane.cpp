/*
 * Lays out a list of proxies beside a stack of pages, one page per row, with the field for hosts
 * reached directly below. The row number ties the list model, the pages and the key table
 * together. Signals keep each list check box equal to its page's switch, so loading and storing
 * deal only with the pages, and the list follows.
 */
#include "UI/Preferences/ProxyPane.h"

#include "Model/Settings/KavoSettingsSingleton.h"

#include "UI/Controls/Localized.h"
#include "UI/Preferences/ProxyFieldsView.h"
#include "UI/Preferences/ProxyListModel.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

namespace {

// Indexed by row, so the order must match the names in `ProxyListModel`, and there must be an
// entry for each of its rows.
constexpr ProxyFieldsView::Keys kProxies[] = {
    {"EnabledHTTPProxy", "HTTPProxy", "prefUseHTTPProxy", false},
    {"EnabledHTTPSProxy", "HTTPSProxy", "prefUseHTTPSProxy", false},
    {"EnabledSOCKSProxy", "SOCKSProxy", "prefUseSOCKSProxy", true},
};

constexpr int kListWidth = 120;

} // namespace

ProxyPane::ProxyPane(const PreferencesSeams&, QWidget* parent) : PreferencesPane(parent)
{
    _model = new ProxyListModel(this);
    _list = new QListView(this);
    _list->setModel(_model);
    _list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rules out text editing only; the check boxes still react to clicks.
    _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _list->setFixedWidth(kListWidth);

    _box = new QStackedWidget(this);
    for (int row = 0; row < ProxyListModel::rowsCount; ++row) {
        auto* fields = new ProxyFieldsView(kProxies[row], _box);
        _fields[size_t(row)] = fields;
        _box->addWidget(fields);
        // The list's check box and the page's switch are one setting.
        connect(fields->switchBox(), &QCheckBox::toggled, _model, [this, row](bool on) { _model->setOnAt(row, on); });
    }
    // The way back from list to page. A click on row 1 runs `setOnAt(1, true)`, `switched`,
    // `setChecked(true)` and `toggled`, then `setOnAt(1, true)` again, which finds the flag
    // already set and stops.
    connect(_model, &ProxyListModel::switched, this,
            [this](int row, bool on) { _fields[size_t(row)]->switchBox()->setChecked(on); });
    // Must come after `setModel`, which gives the view a new selection model; a connection to the
    // earlier one would not hear of row changes.
    connect(_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (current.isValid())
            showFieldsOf(current.row());
    });

    _bypass = new QLineEdit(this);
    _bypass->setPlaceholderText(Localized::text("prefLblProxyPlaceholder"));

    auto* proxies = new QHBoxLayout;
    proxies->addWidget(_list);
    proxies->addWidget(_box, 1);
    auto* column = new QVBoxLayout(this);
    column->addLayout(proxies, 1);
    column->addWidget(new QLabel(Localized::text("prefDontUseProxy"), this));
    column->addWidget(_bypass);

    // Gives the list a current row from the start, so the selection and the page shown agree.
    _list->setCurrentIndex(_model->index(0));
}

ProxyFieldsView* ProxyPane::fieldsAt(int row) const
{
    return row >= 0 && row < ProxyListModel::rowsCount ? _fields[size_t(row)] : nullptr;
}

QWidget* ProxyPane::shownFields() const
{
    return _box->currentWidget();
}

void ProxyPane::showFieldsOf(int row)
{
    if (ProxyFieldsView* fields = fieldsAt(row))
        _box->setCurrentWidget(fields);
}

void ProxyPane::setupSettings(const Platform::Dictionary& settings)
{
    // Asked once, since the answer is the same for all the pages.
    const KavoSettingsSingleton::SecretKeeping keeping = KavoSettingsSingleton::proxyPasswordKeeping();
    for (ProxyFieldsView* fields : _fields) {
        // Setting a page's switch here also updates its list row, through the connections made in
        // the constructor.
        fields->setupSettings(settings);
        fields->showPasswordKeeping(keeping);
    }
    const Platform::Value& bypass = Platform::lookup(settings, "NOUseProxyServers");
    // Without a stored value the field keeps the text it has.
    if (!bypass.isAbsent())
        _bypass->setText(QString::fromStdString(bypass.toString()));
}

void ProxyPane::storeSettings(Platform::Dictionary& shared)
{
    for (const ProxyFieldsView* fields : _fields)
        fields->storeSettings(shared);
    shared.insert_or_assign("NOUseProxyServers", _bypass->text().toStdString());
}
