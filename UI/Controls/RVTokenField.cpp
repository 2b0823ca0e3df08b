/*
 * Turns a line edit into a token field by keeping finished tokens in a list and only the
 * unfinished one in the edit's text. Typing, Return, loss of focus and a picked completion all
 * lead to addTokens(), where the hook may change what is added. The chips are no widgets:
 * updateMargins() reserves room for them in the left text margin and paintEvent() draws them
 * there. Whatever changes the tokens, the left room or the field's width must therefore call
 * updateMargins().
 */
#include "UI/Controls/RVTokenField.h"

#include <QtCore/QStringListModel>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QCompleter>

#include <algorithm>

namespace {

constexpr int kChipPadding = 5;
constexpr int kChipGap = 3;

bool endsToken(QChar c)
{
    return c == u',' || c.category() == QChar::Other_Control;
}

void appendToken(QStringList& tokens, const QString& text)
{
    const QString token = text.trimmed();
    if (!token.isEmpty())
        tokens.append(token);
}

QStringList trimmedTokens(const QStringList& texts)
{
    QStringList tokens;
    for (const QString& text : texts)
        appendToken(tokens, text);
    return tokens;
}

} // namespace

RVTokenField::RVTokenField(QWidget* parent) : QLineEdit(parent)
{
    // Slots run in the order they were connected: the text is split first, so completions are
    // offered only for what is left of it.
    connect(this, &QLineEdit::textEdited, this, &RVTokenField::splitTyped);
    connect(this, &QLineEdit::textEdited, this, &RVTokenField::offerCompletions);
}

void RVTokenField::setCompletionSource(std::function<QStringList(const QString& typed)> source)
{
    _completionSource = std::move(source);
    // The completer is built once. A later source just replaces the function, and an empty one
    // leaves the completer in place with nothing to offer.
    if (_completer || !_completionSource)
        return;
    _completions = new QStringListModel(this);
    _completer = new QCompleter(_completions, this);
    // The source has chosen already, by rules the completer does not know (diacritics).
    _completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    // With setCompleter() the line edit would put a picked completion into its text; setWidget()
    // leaves that to takeCompletion().
    _completer->setWidget(this);
    connect(_completer, qOverload<const QString&>(&QCompleter::activated), this, &RVTokenField::takeCompletion);
}

void RVTokenField::setShouldAddTokens(
    std::function<QStringList(const QStringList& current, const QStringList& proposed, int index)> hook)
{
    _shouldAddTokens = std::move(hook);
}

QStringList RVTokenField::value() const
{
    // The typed text is added to a copy without asking the hook, so the value may hold a token the
    // hook would still change or refuse.
    QStringList tokens = _tokens;
    appendToken(tokens, text());
    return tokens;
}

void RVTokenField::setValue(const QStringList& tokens)
{
    _tokens.clear();
    for (const QString& token : tokens)
        appendToken(_tokens, token);
    clear();
    updateMargins();
}

void RVTokenField::setDecWidth(std::optional<int> width)
{
    _cell.decWidth = width;
    updateMargins();
}

// Whatever lies before the last comma or control character of the text is whole tokens.
void RVTokenField::splitTyped()
{
    // For "ab,cd,e" the loop collects "ab" and "cd" and leaves start at 6, so "e" stays as the
    // text.
    const QString typed = text();
    qsizetype start = 0;
    QStringList ended;
    for (qsizetype i = 0; i < typed.size(); ++i)
        if (endsToken(typed[i])) {
            ended.append(typed.mid(start, i - start));
            start = i + 1;
        }
    if (start == 0)
        return;
    // setText() does not emit textEdited, so this does not call splitTyped() again.
    setText(typed.mid(start));
    addTokens(ended);
}

void RVTokenField::endToken()
{
    if (text().trimmed().isEmpty())
        return;
    const QString typed = text();
    // The text is emptied before the hook runs; otherwise value() called from the hook would count
    // the token already, and a loss of focus meanwhile would end it twice.
    clear();
    addTokens({typed});
}

void RVTokenField::addTokens(const QStringList& proposed)
{
    QStringList tokens = trimmedTokens(proposed);
    if (tokens.isEmpty())
        return;
    // The hook's answer is trimmed again, so blank entries never become chips; an empty answer
    // adds nothing. Duplicates stay unless the hook drops them.
    if (_shouldAddTokens)
        tokens = trimmedTokens(_shouldAddTokens(_tokens, tokens, int(_tokens.size())));
    _tokens.append(tokens);
    updateMargins();
}

void RVTokenField::offerCompletions()
{
    if (!_completer)
        return;
    const QString typed = text().trimmed();
    const QStringList offered = typed.isEmpty() || !_completionSource ? QStringList() : _completionSource(typed);
    _completions->setStringList(offered);
    if (offered.isEmpty())
        _completer->popup()->hide();
    else
        _completer->complete();
}

void RVTokenField::takeCompletion(const QString& completion)
{
    clear();
    addTokens({completion});
}

void RVTokenField::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // A completion chosen in the pop-up ends the token instead of the typed text.
        if (_completer && _completer->popup()->isVisible() && _completer->popup()->currentIndex().isValid())
            break;
        // Return that ends a typed token is the field's own; on an empty field it goes on to the window.
        const bool ended = !text().trimmed().isEmpty();
        endToken(); // before the field tells of Return, so that its value is whole
        QLineEdit::keyPressEvent(event);
        // The base class may leave Return ignored, so accepting it has to come after that call.
        if (ended)
            event->accept();
        return;
    }
    case Qt::Key_Backspace:
        // Blanks count as text here: they must be deleted before Backspace reaches the chips.
        if (text().isEmpty() && !_tokens.isEmpty()) {
            _tokens.removeLast();
            updateMargins();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QLineEdit::keyPressEvent(event);
}

void RVTokenField::focusOutEvent(QFocusEvent* event)
{
    // Runs before the base class, which may emit editingFinished, so that listeners find the token
    // already added.
    endToken();
    QLineEdit::focusOutEvent(event);
}

void RVTokenField::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    updateMargins();
}

int RVTokenField::chipWidth(const QString& token) const
{
    // A text 30 px wide takes 30 + 10 + 3 = 43 px, the gap after the chip included.
    return fontMetrics().horizontalAdvance(token) + 2 * kChipPadding + kChipGap;
}

// The chips take the room before the text, up to all but 40 px of the field; when they need more, the last
// ones show and the first are cut at the left.
void RVTokenField::updateMargins()
{
    int chips = 0;
    for (const QString& token : _tokens)
        chips += chipWidth(token);
    // A field 200 px wide with a decWidth of 20 gives the chips at most 140 px. The inner maximum
    // keeps a very narrow field from yielding a negative width.
    chips = std::min(chips, std::max(0, width() - _cell.decWidth.value_or(0) - 40));
    QMargins margins = textMargins();
    margins.setLeft(_cell.decWidth.value_or(0) + chips);
    setTextMargins(margins);
    update();
}

void RVTokenField::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    if (_tokens.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect inside = contentsRect().adjusted(2, 2, -2, -2);
    const int left = inside.left() + _cell.decWidth.value_or(0);
    // The chips end where the text margin ends, so this relies on updateMargins() having run for
    // the current tokens.
    const int right = inside.left() + textMargins().left();
    painter.setClipRect(QRect(QPoint(left, inside.top()), QPoint(right, inside.bottom())));
    const QColor fill = palette().color(QPalette::Highlight);
    int x = right;
    // Goes from the last chip leftwards and stops once the room is used up. In a 100 px field
    // without decWidth, chips of 43 and 53 px share 60 px: the last starts at 7, the first at -36,
    // and the clip cuts it.
    for (qsizetype i = _tokens.size() - 1; i >= 0 && x > left; --i) {
        const int w = chipWidth(_tokens[i]);
        x -= w;
        // The half pixels put the 1-px outline on pixel centres, which keeps it sharp under
        // antialiasing.
        const QRectF chip(x + 0.5, inside.top() + 0.5, w - kChipGap - 1, inside.height() - 1);
        QPainterPath path;
        path.addRoundedRect(chip, chip.height() / 2, chip.height() / 2);
        painter.fillPath(path, QColor(fill.red(), fill.green(), fill.blue(), 60));
        painter.setPen(fill);
        painter.drawPath(path);
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        painter.drawText(chip, Qt::AlignCenter, _tokens[i]);
    }
}
