#include "UI/Controls/WindowsMenu.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

namespace WindowsMenu {

namespace {

QList<Entry>& list()
{
    static QList<Entry> shared;
    return shared;
}

void dropDestroyed()
{
    list().removeIf([](const Entry& e) { return e.window.isNull(); });
}

} // namespace

void addWindowsItem(QWidget* window, const QString& title)
{
    dropDestroyed();
    for (Entry& e : list()) {
        if (e.window == window) {
            e.title = title;
            return;
        }
    }
    list().append(Entry{window, title});
}

void removeWindowsItem(QWidget* window)
{
    list().removeIf([window](const Entry& e) { return e.window.isNull() || e.window == window; });
}

QList<Entry> entries()
{
    dropDestroyed();
    return list();
}

void appendItems(QMenu* menu)
{
    for (const Entry& e : entries()) {
        QAction* item = menu->addAction(e.title);
        item->setCheckable(true);
        item->setChecked(e.window->isActiveWindow());
        QObject::connect(item, &QAction::triggered, e.window, [w = e.window] {
            if (!w)
                return;
            if (w->isMinimized())
                w->showNormal();
            w->show();
            w->raise();
            w->activateWindow();
        });
    }
}

} // namespace WindowsMenu
