/*
 * Lets the underlying style draw each primitive, then outlines check box indicators when the
 * option's window colour is dark. The outline is drawn whatever the check state.
 */
#include "UI/Controls/CheckBoxEdgeStyle.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyleOption>

void CheckBoxEdgeStyle::install(QApplication& application)
{
    application.setStyle(new CheckBoxEdgeStyle);
}

void CheckBoxEdgeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                      const QWidget* widget) const
{
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorItemViewItemCheck)
        return;
    if (option->palette.color(QPalette::Window).lightness() >= 128)
        return;
    // The box the usual style fills, a pixel in from the option's edge.
    const QRect box =
        element == PE_IndicatorCheckBox ? option->rect.adjusted(0, 0, -1, -1) : option->rect.adjusted(1, 1, -2, -2);
    QColor edge = option->palette.color(QPalette::WindowText);
    edge.setAlpha(option->state & State_Enabled ? 120 : 60);
    painter->save();
    painter->setPen(edge);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(box);
    painter->restore();
}
