/*
 * Creates the child widgets that rule-editor rows are put together from, each already placed and
 * shown. Pop-ups are measured and drawn in the same small pixel size, so a width from
 * bestSizeForPopUpWithTitles can go into the frame for createPopUpButtonWithFrame.
 */
#include "UI/Preferences/RuleRowParts.h"

#include "UI/Controls/ImageStore.h"

#include <QtGui/QFontMetrics>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QToolButton>

namespace {

constexpr int kSmallFontPixels = 11;
constexpr int kPopUpChrome = 34;
const QString kSeparatorTitle = QStringLiteral("---");

} // namespace

QFont RuleRowParts::smallFont(const QFont& base)
{
    QFont font = base;
    // A size in pixels, because the row's frames are fixed in pixels too.
    font.setPixelSize(kSmallFontPixels);
    return font;
}

QSize RuleRowParts::bestSizeForPopUpWithTitles(const QStringList& titles)
{
    // Without titles this stays empty and the width is just the 34 px.
    QString longest;
    for (const QString& title : titles)
        if (title.size() > longest.size())
            longest = title;
    return QSize(QFontMetrics(smallFont(QFont())).horizontalAdvance(longest) + kPopUpChrome, 19);
}

QComboBox* RuleRowParts::createPopUpButtonWithFrame(QWidget* parent, const QRect& frame, const QStringList& titles)
{
    auto* popUp = new QComboBox(parent);
    popUp->setFont(smallFont(popUp->font()));
    // A click does not take the focus from a field being edited; Tab still reaches the pop-up.
    popUp->setFocusPolicy(Qt::TabFocus);
    for (const QString& title : titles) {
        if (title == kSeparatorTitle)
            popUp->insertSeparator(popUp->count());
        else
            popUp->addItem(title);
    }
    popUp->setGeometry(frame);
    popUp->show();
    return popUp;
}

QToolButton* RuleRowParts::createImageButton(QWidget* parent, const QString& image, const QRect& frame)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(QIcon(ImageStore::named(image)));
    button->setIconSize(ImageStore::naturalSize(image));
    button->setGeometry(frame);
    button->show();
    return button;
}

QFrame* RuleRowParts::createSeparator(QWidget* parent, int width)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    line->setGeometry(fromBottom(0, 0, width, 1));
    line->show();
    return line;
}
