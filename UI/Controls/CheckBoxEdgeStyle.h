#pragma once
// The application's style with one change: in a dark look an unticked check box (a window's or a list's) gets an
// edge drawn in the text colour. The usual style draws that edge from the window colour, which a dark field hides,
// so an unticked box could not be seen. Main thread only.

#include <QtWidgets/QProxyStyle>

class QApplication;

class CheckBoxEdgeStyle : public QProxyStyle {
public:
    // Makes this the application's style, over the style the desktop gives.
    static void install(QApplication& application);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
};
