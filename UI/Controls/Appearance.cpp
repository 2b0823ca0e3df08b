#include "UI/Controls/Appearance.h"

#include "UI/Controls/ColorWithWindowsValues.h"

#include <QtGui/QGuiApplication>

namespace Appearance {

bool isDark()
{
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

QPalette lightPalette()
{
    QPalette p(QColor(20, 20, 20), QColor(233, 236, 240));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, QColor(20, 20, 20));
    p.setColor(QPalette::ButtonText, QColor(20, 20, 20));
    p.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 110));
    p.setColor(QPalette::Highlight, QColor(38, 120, 245));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

QPalette darkPalette()
{
    QPalette p(QColor(235, 235, 235), ColorWithWindowsValues::WindowBackground);
    p.setColor(QPalette::Base, QColor(30, 31, 34));
    p.setColor(QPalette::Text, QColor(235, 235, 235));
    p.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    p.setColor(QPalette::Button, QColor(60, 62, 66));
    p.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 110));
    p.setColor(QPalette::Highlight, QColor(38, 120, 245));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

QColor secondaryLabelColor()
{
    QColor c = QGuiApplication::palette().color(QPalette::WindowText);
    c.setAlpha(128);
    return c;
}

} // namespace Appearance

namespace ColorWithWindowsValues {

QColor windowBackgroundColor()
{
    return Appearance::isDark() ? WindowBackground : QColor(233, 236, 240);
}

QColor lblColor()
{
    return Appearance::isDark() ? QColor(255, 255, 255, 128) : QColor(0, 0, 0, 128);
}

} // namespace ColorWithWindowsValues
