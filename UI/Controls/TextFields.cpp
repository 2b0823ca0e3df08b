/*
 * Implements line edits that filter, redirect or restyle input, plus the small helpers they and
 * the preferences use. The numeric fields correct their text after an edit or on losing focus. The
 * URL field sends its key, menu and action pastes through one function that asks the delegate
 * first. The button field changes only margins, palette, cursor and style option, leaving editing
 * to Qt.
 */
#include "UI/Controls/TextFields.h"

#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyleOptionFrame>
#include <QtWidgets/QVBoxLayout>

#include <limits>

// Stops at the first character that does not fit: "  -12abc" gives -12, and an empty text or one
// without leading digits gives 0.
qint64 integerValueOf(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == '-' || text.at(i) == '+'))
        negative = text.at(i++) == '-';
    qint64 value = 0;
    const qint64 limit = std::numeric_limits<qint64>::max() / 10;
    for (; i < text.size() && text.at(i).isDigit(); ++i) {
        if (value > limit)
            return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        value = value * 10 + text.at(i).digitValue();
    }
    return negative ? -value : value;
}

void KavoTextField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Only a focus change inside the window is refused; a window switch or a menu is not one.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    // 65535 lets the focus go; 65536 is replaced by "0" and calls it back. Since 0 is below the
    // threshold, the next attempt to leave succeeds.
    if (integerValueOf(text()) < focusKeepingValue)
        return;
    setText("0");
    // Qt cannot refuse the change: take the focus back once it is done.
    QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

KavoNumberTextField::KavoNumberTextField(QWidget* parent) : QLineEdit(parent)
{
    // This signal comes only from the user's edits, not from setText, so the correction below does
    // not trigger itself.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& typed) {
        const QString result = normalized(typed);
        // Unchanged text is left alone because setText would move the cursor to the end.
        if (result != typed)
            setText(result);
    });
}

// Characters other than digits are dropped before the range is checked: "1a2" becomes "12", "abc"
// becomes "1" and "20000" becomes "10000".
QString KavoNumberTextField::normalized(const QString& typed)
{
    QString digits;
    for (QChar c : typed)
        if (c >= '0' && c <= '9')
            digits += c;
    if (digits.isEmpty())
        return "1";
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok);
    // A number too long for 64 bits fails to convert and is capped like any other large one.
    if (!ok || value > 10000)
        return "10000";
    return digits;
}

QString KavoZeroTransformer::transformedValue(const std::optional<qint64>& value)
{
    if (!value || *value == 0)
        return QString();
    return QString::number(*value);
}

bool KavoUrlTextField::isPasteBoardContainsUrls()
{
    // Without a delegate the answer is false, so pasting works as in a plain field.
    return _delegate && _delegate->isPasteBoardContainsUrls();
}

void KavoUrlTextField::pasteUnlessList()
{
    if (!isPasteBoardContainsUrls())
        paste();
}

bool KavoUrlTextField::respondsToAction(StandardAction action) const
{
    // Keep this list in step with performAction, which ignores any other action.
    return action == StandardAction::copy || action == StandardAction::paste || action == StandardAction::selectAll;
}

void KavoUrlTextField::performAction(StandardAction action, QObject*)
{
    if (action == StandardAction::copy)
        copy();
    else if (action == StandardAction::paste)
        pasteUnlessList();
    else if (action == StandardAction::selectAll)
        selectAll();
}

void KavoUrlTextField::keyPressEvent(QKeyEvent* event)
{
    // The base class would paste at once without asking the delegate, so the shortcut is caught
    // before it gets there.
    if (event->matches(QKeySequence::Paste)) {
        pasteUnlessList();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void KavoUrlTextField::contextMenuEvent(QContextMenuEvent* event)
{
    setFocus(Qt::PopupFocusReason); // the menu acts on this field
    QMenu* menu = createStandardContextMenu();
    // popup() returns while the menu is still open, so the menu has to delete itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction* item : menu->actions()) {
        if (item->objectName() == "edit-paste") {
            // Drops Qt's own paste connection; left in place, it would paste even when the
            // delegate took the clipboard.
            item->disconnect();
            connect(item, &QAction::triggered, this, &KavoUrlTextField::pasteUnlessList);
        }
    }
    menu->popup(event->globalPos());
}

RVTextField::RVTextField(QWidget* parent) : QLineEdit(parent)
{
    // Without tracking, moves arrive only while a button is held and the pointer would not change
    // on hovering.
    setMouseTracking(true);
}

void RVTextField::setDecWidth(std::optional<int> width)
{
    _cell.decWidth = width;
    QMargins margins = textMargins();
    // No width means no reserved room; the other three margins stay as they were.
    margins.setRight(width.value_or(0));
    setTextMargins(margins);
}

void RVTextField::setIsWhitePlaceHolder(bool white)
{
    _cell.isWhitePlaceHolder = white;
    QPalette p = palette();
    p.setColor(QPalette::PlaceholderText,
               white ? QColor(255, 255, 255, 150) : QPalette().color(QPalette::PlaceholderText));
    setPalette(p);
}

void RVTextField::mouseMoveEvent(QMouseEvent* event)
{
    // In a field 200 px wide the arrow starts at x 170.
    if (_showButton && event->position().x() >= width() - buttonZone)
        setCursor(Qt::ArrowCursor);
    else
        setCursor(Qt::IBeamCursor);
    QLineEdit::mouseMoveEvent(event);
}

void RVTextField::initStyleOption(QStyleOptionFrame* option) const
{
    QLineEdit::initStyleOption(option);
    if (!isReadOnly())
        return;
    // Only the option for this drawing is altered, so the normal look returns once the field is
    // writable again.
    option->palette.setBrush(QPalette::Base, option->palette.window());
    option->state &= ~QStyle::State_HasFocus;
}

// The answer is never Intermediate, so a forbidden character is refused as it is typed. An empty
// text is acceptable, having nothing to refuse.
QValidator::State RVFormatter::validate(QString& input, int&) const
{
    auto allowed = [this](QChar c) {
        const bool digit = c >= '0' && c <= '9';
        if (isOnlyNumbers)
            return digit;
        if (isWOSymbols)
            return digit || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '@' || c == '.';
        return true;
    };
    for (QChar c : input)
        if (!allowed(c))
            return Invalid;
    return Acceptable;
}

void Constraints::addFillConstraints(QWidget* view)
{
    QWidget* parent = view->parentWidget();
    if (!parent)
        return;
    QLayout* layout = parent->layout();
    // Only a newly made layout gets zero margins and spacing; an existing one keeps its own and
    // takes the view as its next item.
    if (!layout) {
        layout = new QVBoxLayout(parent);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    layout->addWidget(view);
}
