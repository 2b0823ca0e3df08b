/*
 * Holds the links as dictionaries in shown order and serves them as a flat, tickable table.
 * setUrlsList puts a new list in _incoming, and fillSlice moves it into _entries in bounded
 * slices, dropping repeats with the help of _taken; fillLater queues the next slice until nothing
 * waits. The tick commands write through tick, which keeps _tickedCount equal to the number of
 * rows whose "Valid" is true, and then send one change signal for the whole pass. Sorting and the
 * menu commands take into account whether the list is still filling.
 */
#include "UI/Intake/UrlListModel.h"

#include "App/Events/SliceTurns.h"
#include "Model/Helpers/FreeInSlices.h"
#include "UI/Controls/Localized.h"
#include "UI/Intake/FileKindIcon.h"
#include "UI/Intake/TickMenu.h"

#include <QtCore/QUrl>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <unordered_map>

namespace {

// A list is shown at most this many entries per pass of the main loop, in a slice of the pass's long works
// (SliceTurns).
constexpr size_t kEntriesPerSlice = 2048;

// The extension of the URL's last path segment; empty when the URL does not parse or the segment has none.
// The links arrive decoded, so a name may hold blanks: the strict parser would refuse them.
QString pathExtension(const std::string& url)
{
    const QUrl parsed(QString::fromStdString(url), QUrl::TolerantMode);
    if (!parsed.isValid())
        return {};
    const QString path = parsed.path();
    const QString last = path.mid(path.lastIndexOf('/') + 1);
    const qsizetype dot = last.lastIndexOf('.');
    // A leading dot starts a hidden name, not an extension: ".profile" gives none, "a.tar.gz"
    // gives "gz", and "name." gives an empty one.
    if (dot <= 0)
        return {};
    return last.mid(dot + 1);
}

// The test runs from the link to the text: the link's extension must occur somewhere in the text,
// which the caller has already lowercased. With "mp4 mkv" a link ending in ".MKV" matches. The
// empty check is needed because every string contains the empty one.
bool matches(const Platform::Dictionary& entry, const QString& lowerText)
{
    const QString extension = QString::fromStdString(Platform::lookup(entry, "pathExtension").toString()).toLower();
    return !extension.isEmpty() && lowerText.contains(extension);
}

} // namespace

UrlListModel::UrlListModel(Platform::Array groups, QObject* parent) : QAbstractTableModel(parent)
{
    for (const Platform::Value& group : groups) {
        QStringList extensions;
        for (const Platform::Value& extension : group["extensions"].toArray())
            extensions << QString::fromStdString(extension.toString());
        // The joined string serves both as the text filterItems counts against and as the search
        // text selectFilter applies.
        _groups.push_back({QString::fromStdString(group["description"].toString()), extensions.join(' ')});
    }
}

UrlListModel::~UrlListModel()
{
    FreeInSlices::release(std::move(_entries));
    releaseIncoming();
}

void UrlListModel::setUrlsList(Platform::Array entries)
{
    beginResetModel();
    FreeInSlices::release(std::exchange(_entries, {}));
    releaseIncoming();
    _tickedCount = 0;
    // A sort remembered for the previous list must not be applied to this one.
    _sortOnceFilled.reset();
    _incoming = std::move(entries);
    endResetModel();
    // Runs after the reset has ended, since the slice announces its rows as an insertion of its
    // own. A list that fits in one slice is whole, and filled has been emitted, before this call
    // returns.
    fillSlice();
}

void UrlListModel::releaseIncoming()
{
    FreeInSlices::release(std::exchange(_incoming, {}));
    FreeInSlices::release(std::exchange(_taken, {}));
    // With _incoming empty and _next at 0, isFilling() is false.
    _next = 0;
}

void UrlListModel::fillSlice()
{
    const auto sliceEnd = SliceTurns::sliceEnd();
    std::vector<Platform::Dictionary> shown;
    // Repeats count towards the limit too, so a list full of them cannot stretch a slice. The
    // clock is first read at the sixteenth entry, so even a slice whose time is already up takes
    // fifteen and the filling moves on.
    for (size_t taken = 0; isFilling() && taken < kEntriesPerSlice; ++taken) {
        // The clock is read every few entries: one takes a few microseconds.
        if (taken % 16 == 15 && std::chrono::steady_clock::now() >= sliceEnd)
            break;
        Platform::Value& value = _incoming[_next++];
        // Moves the entry out of the waiting list. One that is not a dictionary becomes an empty
        // one, so a second of that sort is dropped as a repeat.
        Platform::Dictionary entry = value.asDictionary() ? std::move(*value.asDictionary()) : Platform::Dictionary{};
        const std::string url = Platform::lookup(entry, "url").toString();
        const auto [first, last] = _taken.equal_range(url);
        // The address only narrows the search; the whole entry must be equal. Two links with the
        // same address but different titles both stay.
        if (std::any_of(first, last, [&](const auto& seen) { return seen.second == entry; }))
            continue;
        // _taken keeps the entry as it arrived, and the row is a copy. Adding the tick and the
        // extension to the kept one would make later repeats compare unequal.
        Platform::Dictionary row = entry;
        _taken.emplace(url, std::move(entry));
        row["Valid"] = true;
        row["pathExtension"] = pathExtension(url).toStdString();
        shown.push_back(std::move(row));
    }
    if (!shown.empty()) {
        // The last row is inclusive: with 10 rows shown and 3 new ones the range is 10 to 12. An
        // empty slice would give an inverted range, hence the check above.
        beginInsertRows({}, rowCount(), rowCount() + int(shown.size()) - 1);
        _entries.insert(_entries.end(), std::make_move_iterator(shown.begin()), std::make_move_iterator(shown.end()));
        _tickedCount += shown.size();
        endInsertRows();
    }
    // A new list set while a slice waits goes on with that slice.
    if (isFilling() && !_sliceScheduled) {
        fillLater();
    } else if (!isFilling()) {
        // Once the list is whole, the entries kept for finding repeats are no longer needed.
        releaseIncoming();
        if (const auto sorted = std::exchange(_sortOnceFilled, std::nullopt))
            sort(sorted->first, sorted->second);
    }
    // Sent even when the slice added no rows; filled comes after it, when the rows are already
    // sorted.
    emit ticksChanged();
    if (!isFilling())
        emit filled();
}

void UrlListModel::fillLater()
{
    // Set while a slice is queued, so that at most one is waiting; a second chain would fill the
    // same list twice as fast as the limits allow.
    _sliceScheduled = true;
    _later([this] {
        // Cleared first, because both fillSlice and the retry below may queue the next slice.
        _sliceScheduled = false;
        // The list this slice was queued for may have been replaced by a short one that was filled
        // at once.
        if (!isFilling())
            return;
        // Another long work's slice ran in this turn of the loop: this one follows in the next.
        if (!SliceTurns::claim(this)) {
            fillLater();
            return;
        }
        fillSlice();
    });
}

Platform::Array UrlListModel::validUrlList() const
{
    return Platform::Array(_entries.begin(), _entries.end());
}

Platform::Array UrlListModel::takeValidUrlList()
{
    // The dictionaries are moved, not copied, so the views must not read the rows until the model
    // is empty and the reset has ended.
    beginResetModel();
    Platform::Array list(std::make_move_iterator(_entries.begin()), std::make_move_iterator(_entries.end()));
    _entries = {};
    _tickedCount = 0;
    endResetModel();
    return list;
}

size_t UrlListModel::tickedCount() const
{
    return _tickedCount;
}

bool UrlListModel::isTicked(int row) const
{
    return row >= 0 && size_t(row) < _entries.size() && Platform::lookup(_entries[row], "Valid").toBool();
}

// The count changes only when the tick really does, so the old state is compared before the write.
// Adding -1 to the unsigned count wraps round to one less: 5 becomes 4. The row must exist, and
// the signals are left to the caller.
void UrlListModel::tick(size_t row, bool ticked)
{
    if (isTicked(int(row)) != ticked)
        _tickedCount += ticked ? 1 : -1;
    _entries[row]["Valid"] = ticked;
}

void UrlListModel::setAll(bool ticked)
{
    for (size_t row = 0; row < _entries.size(); ++row)
        tick(row, ticked);
    // An empty list has no last row to name in the signal.
    if (!_entries.empty())
        emit dataChanged(index(0, ValidColumn), index(rowCount() - 1, ValidColumn));
    emit ticksChanged();
}

void UrlListModel::checkAll()
{
    setAll(true);
}

void UrlListModel::uncheckAll()
{
    setAll(false);
}

void UrlListModel::invert()
{
    for (size_t row = 0; row < _entries.size(); ++row)
        tick(row, !isTicked(int(row)));
    if (!_entries.empty())
        emit dataChanged(index(0, ValidColumn), index(rowCount() - 1, ValidColumn));
    emit ticksChanged();
}

void UrlListModel::flip(int row)
{
    if (row < 0 || size_t(row) >= _entries.size())
        return;
    tick(size_t(row), !isTicked(row));
    emit dataChanged(index(row, ValidColumn), index(row, ValidColumn));
    emit ticksChanged();
}

void UrlListModel::search(const QString& text)
{
    // Lowercased once here for all rows. Each row's tick is set or cleared by the match, so
    // earlier ticks do not survive a search.
    const QString lowerText = text.toLower();
    for (size_t row = 0; row < _entries.size(); ++row)
        tick(row, matches(_entries[row], lowerText));
    if (!_entries.empty())
        emit dataChanged(index(0, ValidColumn), index(rowCount() - 1, ValidColumn));
    emit ticksChanged();
}

std::vector<UrlListModel::FilterItem> UrlListModel::filterItems() const
{
    // The links are counted once by extension: a group then adds up the extensions it names, however long the
    // list.
    std::unordered_map<std::string, size_t> linksByExtension;
    for (const Platform::Dictionary& entry : _entries)
        ++linksByExtension[Platform::lookup(entry, "pathExtension").toString()];
    // Spellings that differ in case stay separate pairs and are added up per group: 3 links with
    // "MP4" and 2 with "mp4" give 5 for a group "mp4 mkv".
    std::vector<std::pair<QString, size_t>> extensions;
    for (const auto& [extension, links] : linksByExtension)
        if (!extension.empty())
            extensions.emplace_back(QString::fromStdString(extension).toLower(), links);
    std::vector<FilterItem> items;
    // This item takes index 0, so item i stands for _groups[i - 1], which selectFilter relies on.
    items.push_back({Localized::format("%@ (%@)", {Localized::text("AllFilters"), QString::number(_entries.size())})});
    for (const Group& group : _groups) {
        size_t count = 0;
        for (const auto& [extension, links] : extensions)
            if (group.extensions.contains(extension))
                count += links;
        // The group's title key is its description with "_filter" after it.
        const QString titleKey = group.description + QStringLiteral("_filter");
        const QString title = Localized::format("%@ (%@)", {Localized::text(titleKey), QString::number(count)});
        // The count is read off the finished title: "(0)" disables the item, while "(10)" does not
        // contain it.
        items.push_back({title, !title.contains("(0)")});
    }
    return items;
}

QString UrlListModel::selectFilter(int index)
{
    // Index 0 is the item for all links, and an index outside the list, such as -1, is treated the
    // same way. Since groups start at 1, an index equal to their number is still valid.
    if (index <= 0 || size_t(index) > _groups.size()) {
        checkAll();
        return {};
    }
    const QString text = _groups[index - 1].extensions;
    search(text);
    return text;
}

QString UrlListModel::titleText() const
{
    return Localized::textWithArguments("lblSelectedCaption",
                                        {QString::number(tickedCount()), QString::number(_entries.size())});
}

bool UrlListModel::validateMenuItem(int tag) const
{
    if (tag == TickMenu::groupTag)
        return true;
    // A tick command waits for the whole list: the entries still to come would arrive ticked whatever it did.
    if (_entries.empty() || isFilling())
        return false;
    // A tag without a shared rule, such as invert, applies to any whole list that is not empty.
    return TickMenu::validate(tag, tickedCount(), _entries.size()).value_or(true);
}

int UrlListModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(_entries.size());
}

int UrlListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant UrlListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= _entries.size())
        return {};
    const Platform::Dictionary& entry = _entries[index.row()];
    switch (index.column()) {
    case ValidColumn:
        if (role == Qt::CheckStateRole)
            return isTicked(index.row()) ? Qt::Checked : Qt::Unchecked;
        break;
    case IconColumn:
        if (role == Qt::DecorationRole)
            return fileKindIcon(QString::fromStdString(Platform::lookup(entry, "pathExtension").toString()));
        break;
    case UrlColumn:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return QString::fromStdString(Platform::lookup(entry, "url").toString());
        break;
    default:
        break;
    }
    return {};
}

bool UrlListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != ValidColumn || role != Qt::CheckStateRole)
        return false;
    // Flips only on a difference, so setting the state a row already has sends no signals; it
    // still counts as accepted.
    if (isTicked(index.row()) != (value.toInt() == Qt::Checked))
        flip(index.row());
    return true;
}

Qt::ItemFlags UrlListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == ValidColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant UrlListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section != UrlColumn)
        return {};
    return Localized::text("FileList_url");
}

void UrlListModel::sort(int column, Qt::SortOrder order)
{
    // The icon column has no key, and neither has column -1, which a view passes when no column is
    // sorted.
    const char* key = column == ValidColumn ? "Valid" : column == UrlColumn ? "url" : nullptr;
    if (!key)
        return;
    // The rows shown so far are sorted now as well; a later click replaces the remembered one.
    if (isFilling())
        _sortOnceFilled = {column, order};
    emit layoutAboutToBeChanged();
    // Stable, so rows with equal keys keep their order: sorting by tick after sorting by address
    // leaves each half ordered by address. Descending order swaps the operands instead of negating
    // the result, which keeps equal rows equal to the comparison.
    std::stable_sort(_entries.begin(), _entries.end(),
                     [&](const Platform::Dictionary& a, const Platform::Dictionary& b) {
                         const Platform::Value& left = Platform::lookup(order == Qt::AscendingOrder ? a : b, key);
                         const Platform::Value& right = Platform::lookup(order == Qt::AscendingOrder ? b : a, key);
                         // False sorts before true, so ascending order puts the unticked rows
                         // first.
                         if (left.isBool() || right.isBool())
                             return left.toBool() < right.toBool();
                         return left.toString() < right.toString();
                     });
    emit layoutChanged();
}
