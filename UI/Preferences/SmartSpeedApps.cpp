/*
 * A list model over rows that are worked out once, when a path is set or added: rowFor takes the
 * name and icon from the desktop entry, and data then answers from the row without reading the
 * entry again. add turns away our own program first, then a path already listed, and appends the
 * rest. isOwnProgram uses the same reader to find what an entry starts, so a change in
 * readDesktopEntry affects both what is shown and what is refused.
 */
#include "UI/Preferences/SmartSpeedApps.h"

#include "Platform/Folders.h"
#include "Platform/RegularFile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtWidgets/QFileIconProvider>

#include <algorithm>

namespace {

struct DesktopEntry {
    QString name;
    QString icon;
    QString program; // the first word of Exec
};

// A desktop entry with all its translations takes some ten kilobytes.
constexpr size_t largestDesktopEntry = 1 << 20;

// The unlocalized keys of the [Desktop Entry] group; an empty entry for anything else.
DesktopEntry readDesktopEntry(const QString& path)
{
    DesktopEntry entry;
    if (!path.endsWith(QLatin1String(".desktop")))
        return entry;
    const std::optional<std::string> bytes =
        Platform::readRegularFile(path.toStdString(), largestDesktopEntry, nullptr);
    // An unreadable entry counts as an empty one, so rowFor falls back to the file's own name and
    // icon.
    if (!bytes)
        return entry;
    bool inMainGroup = false;
    for (const QString& text : QString::fromStdString(*bytes).split('\n')) {
        const QString line = text.trimmed();
        if (line.startsWith('[')) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        // Only the first equals sign splits the line, so Exec=env A=b app has the value "env A=b
        // app" and the program env.
        const qsizetype equals = line.indexOf('=');
        if (!inMainGroup || equals < 0)
            continue;
        // A translated key such as Name[de] stays whole and so matches none of the names below.
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Name"))
            entry.name = value;
        else if (key == QLatin1String("Icon"))
            entry.icon = value;
        else if (key == QLatin1String("Exec"))
            entry.program = value.section(' ', 0, 0).remove('"');
    }
    return entry;
}

QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

} // namespace

void SmartSpeedApps::setPaths(const QStringList& paths)
{
    beginResetModel();
    _rows.clear();
    for (const QString& path : paths)
        _rows.push_back(rowFor(path));
    endResetModel();
}

QStringList SmartSpeedApps::paths() const
{
    QStringList paths;
    for (const Row& row : _rows)
        paths << row.path;
    return paths;
}

SmartSpeedApps::Added SmartSpeedApps::add(const QString& path)
{
    if (isOwnProgram(path))
        return {Adding::ownProgram};
    const auto listed = std::find_if(_rows.begin(), _rows.end(), [&](const Row& row) { return row.path == path; });
    if (listed != _rows.end())
        return {Adding::alreadyListed, int(listed - _rows.begin())};
    // The new row goes last, so its index is the count before the insertion.
    const int row = rowCount();
    beginInsertRows({}, row, row);
    _rows.push_back(rowFor(path));
    endInsertRows();
    return {Adding::added, row};
}

void SmartSpeedApps::remove(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    _rows.erase(_rows.begin() + row);
    endRemoveRows();
}

bool SmartSpeedApps::isOwnProgram(const QString& path)
{
    const QString ownEntry = QString::fromUtf8(Platform::Folders::applicationIdentifier) + ".desktop";
    if (path.contains(ownEntry))
        return true;
    const QString ownProgram = canonical(QCoreApplication::applicationFilePath());
    // Canonical paths see through links. The empty check matters because a missing file also gives
    // an empty path, which would otherwise match an empty one of ours.
    if (!ownProgram.isEmpty() && canonical(path) == ownProgram)
        return true;
    // A copy of our entry under another name still starts us.
    const QString program = readDesktopEntry(path).program;
    // Plain programs end here, as only a .desktop file yields an entry.
    if (program.isEmpty())
        return false;
    if (program.contains('/'))
        return canonical(program) == ownProgram;
    // A bare command is compared by name alone, without a search of PATH.
    return program == QFileInfo(ownProgram).fileName();
}

int SmartSpeedApps::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, so a valid parent counts none.
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant SmartSpeedApps::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& row = _rows[size_t(index.row())];
    if (role == Qt::DisplayRole)
        return row.name;
    if (role == Qt::DecorationRole)
        return row.icon;
    if (role == Qt::ToolTipRole)
        return row.path;
    return {};
}

SmartSpeedApps::Row SmartSpeedApps::rowFor(const QString& path)
{
    const DesktopEntry entry = readDesktopEntry(path);
    const QFileInfo file(path);
    // Without a name in its entry, org.example.App.desktop shows as org.example.App, since only
    // the last suffix is dropped.
    Row row{path, entry.name.isEmpty() ? file.completeBaseName() : entry.name, {}};
    // The icon of a desktop entry is either a full file path or a name to look up in the icon
    // theme.
    if (QFileInfo(entry.icon).isAbsolute())
        row.icon = QIcon(entry.icon);
    else if (!entry.icon.isEmpty())
        row.icon = QIcon::fromTheme(entry.icon);
    // Plain programs get their icon here too, as their entry is empty.
    if (row.icon.isNull())
        row.icon = QFileIconProvider().icon(file);
    return row;
}
