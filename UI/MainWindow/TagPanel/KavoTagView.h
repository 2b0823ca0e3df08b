#pragma once
// One row of the tag panel: the tag's name and "(count)", painted by the panel's delegate. A presenter, not a
// widget; it keeps the row's selected and drop-highlight flags. Main thread only.

#include "Model/Records/RVTag.h"

#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

class QPainter;
class QPalette;

class KavoTagView {
public:
    static constexpr int rowHeight = 23;
    // The blue of a selected row's text.
    static QColor selectedTextColor() { return QColor(17, 140, 251); }

    RVTag::Ptr kavoTag;
    bool isSelected = false;
    // A drag of tasks hovers over the row.
    bool isHighlight = false;

    void setName(const QString& name) { _name = name; }
    QString name() const { return _name; }
    void setCount(int count) { _count = count; }
    int count() const { return _count; }
    QString countText() const;

    // White over a drop highlight, blue when selected, else the palette's text colour.
    QColor textColor(const QPalette& palette) const;
    static QFont font();
    // The labels within a row of `bounds`: the name sized to fit, at most 130 wide, the count right after it.
    QRect nameRect(const QRect& bounds) const;
    QRect countRect(const QRect& bounds) const;
    void paint(QPainter& painter, const QRect& bounds, const QPalette& palette) const;

private:
    QString _name;
    int _count = 0;
};
