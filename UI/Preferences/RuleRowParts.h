#pragma once
// What both kinds of rule-editor row are built of: frames given from the row's bottom edge (a row is 24 px
// high), the small font, pop-ups sized to their longest title, image buttons and the separator line.

#include <QtCore/QRect>
#include <QtCore/QStringList>
#include <QtGui/QFont>

class QComboBox;
class QFrame;
class QToolButton;
class QWidget;

namespace RuleRowParts {

inline constexpr int rowHeight = 24;
inline constexpr int popUpHeight = 20;

// A frame whose y counts up from the row's bottom edge.
inline QRect fromBottom(int x, int y, int width, int height)
{
    return QRect(x, rowHeight - y - height, width, height);
}

QFont smallFont(const QFont& base);

// The width of the longest title (the first of equally long ones, counted in characters) in the small font,
// plus 34 for the arrow and margins; 19 high.
QSize bestSizeForPopUpWithTitles(const QStringList& titles);

// A pop-up in the small font with the titles; a title "---" is a separator.
QComboBox* createPopUpButtonWithFrame(QWidget* parent, const QRect& frame, const QStringList& titles);

// A flat button showing only the named image, at its size.
QToolButton* createImageButton(QWidget* parent, const QString& image, const QRect& frame);

// The line along the row's bottom edge.
QFrame* createSeparator(QWidget* parent, int width);

} // namespace RuleRowParts
