/*
 * Builds the light and dark palettes and answers colour questions from whichever palette the
 * application currently has. Nothing is cached: isDark() reads the palette at each call, and the
 * window and label colours branch on it, so a colour a caller keeps goes stale after a palette
 * change. Both palettes go through paletteOf(), which spreads a short set of colours over Qt's
 * roles.
 */
#include "UI/Controls/Appearance.h"

#include "UI/Controls/ColorWithWindowsValues.h"

#include <QtGui/QGuiApplication>

namespace Appearance {

bool isDark()
{
    // HSL lightness is the mean of the largest and smallest channel: (233, 236, 240) gives about
    // 236, so light; (40, 42, 46) gives 43, so dark.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

namespace {

// Filled by position in lightPalette() and darkPalette(), so reordering these fields would
// silently swap colours.
struct Roles {
    QColor window, windowText, base, alternateBase, text, button, buttonText, placeholder, light, mid, dark;
};

QPalette paletteOf(const Roles& r)
{
    QPalette p;
    const struct {
        QPalette::ColorRole role;
        QColor color;
    } roles[] = {
        {QPalette::Window, r.window},
        {QPalette::WindowText, r.windowText},
        {QPalette::Base, r.base},
        {QPalette::AlternateBase, r.alternateBase},
        {QPalette::Text, r.text},
        {QPalette::Button, r.button},
        {QPalette::ButtonText, r.buttonText},
        {QPalette::PlaceholderText, r.placeholder},
        {QPalette::Light, r.light},
        {QPalette::Midlight, r.light},
        {QPalette::Mid, r.mid},
        {QPalette::Dark, r.dark},
        {QPalette::Shadow, Qt::black},
        {QPalette::Highlight, QColor(38, 120, 245)},
        {QPalette::HighlightedText, Qt::white},
        {QPalette::ToolTipBase, r.base},
        {QPalette::ToolTipText, r.text},
        {QPalette::BrightText, Qt::white},
    };
    for (const auto& entry : roles)
        p.setColor(entry.role, entry.color);
    // A disabled control reads as disabled: its text half faded, as secondary labels are.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        // setColor() without a group wrote all three groups above, so this override has to come
        // after that loop; Active serves only as the source of the full-strength colour.
        QColor faded = p.color(QPalette::Active, role);
        faded.setAlpha(128);
        p.setColor(QPalette::Disabled, role, faded);
    }
    return p;
}

} // namespace

QPalette lightPalette()
{
    return paletteOf({QColor(233, 236, 240), QColor(20, 20, 20), Qt::white, QColor(245, 246, 248), QColor(20, 20, 20),
                      QColor(246, 247, 249), QColor(20, 20, 20), QColor(0, 0, 0, 110), Qt::white, QColor(190, 194, 200),
                      QColor(150, 154, 160)});
}

QPalette darkPalette()
{
    return paletteOf({ColorWithWindowsValues::WindowBackground, QColor(235, 235, 235), QColor(30, 31, 34),
                      QColor(36, 38, 42), QColor(235, 235, 235), QColor(62, 64, 69), QColor(235, 235, 235),
                      QColor(255, 255, 255, 110), QColor(90, 92, 98), QColor(55, 57, 62), QColor(20, 21, 24)});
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
