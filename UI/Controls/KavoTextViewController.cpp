/*
 * Builds an entry field with an open button and a busy spinner laid over its right end, and a
 * controller that drives them. Return is caught by the view's event filter, leaves it as ended()
 * and is passed on by the controller under the same name; clicks on the button travel the same way
 * as openClicked(). The button and the spinner share one rectangle, so they are meant to be shown
 * in turn. Text becomes a URL when getUrl() is called, not while it is typed.
 */
#include "UI/Controls/KavoTextViewController.h"

#include "UI/Controls/ImageStore.h"
#include "UI/Controls/TextFields.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QToolButton>

namespace {

// Pixels kept at the right end: the 16-px button or spinner starts 20 px from the edge, which
// leaves 4 px beyond it.
constexpr int sideRoom = 20;

// Twelve strokes fading round a circle, turning while shown.
class BusySpinner : public QWidget {
public:
    explicit BusySpinner(QWidget* parent) : QWidget(parent)
    {
        // Twelve steps of 80 ms make one turn in 960 ms.
        _timer.setInterval(80);
        QObject::connect(&_timer, &QTimer::timeout, this, [this] {
            _step = (_step + 1) % 12;
            update();
        });
    }

    void setAnimating(bool on)
    {
        // The timer runs only while the spinner is shown, so a hidden one causes no repaints.
        on ? _timer.start() : _timer.stop();
        setVisible(on);
    }
    bool isAnimating() const { return _timer.isActive(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        const qreal r = std::min(width(), height()) / 2.0;
        QColor color = palette().color(QPalette::WindowText);
        for (int i = 0; i < 12; ++i) {
            // Opacity rises with the distance from _step. At _step 3, stroke 3 gets 0.15 and
            // stroke 2, with (2 + 12 - 3) % 12 = 11, gets the full 1.0. Adding 12 keeps the left
            // side of % from going negative.
            color.setAlphaF(0.15 + 0.85 * ((i + 12 - _step) % 12) / 11.0);
            p.setPen(QPen(color, std::max(1.5, r / 4), Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(0, -r * 0.45), QPointF(0, -r * 0.9));
            // The rotation adds up in the painter, so the same upright line is drawn at twelve
            // places, 30 degrees apart.
            p.rotate(30);
        }
    }

private:
    QTimer _timer;
    int _step = 0;
};

} // namespace

RVTextView::RVTextView(QWidget* parent) : QWidget(parent)
{
    _field = new RVTextField(this);
    // The filter lets the view see Return before the field handles it.
    _field->installEventFilter(this);
    _openButton = new QToolButton(this);
    _openButton->setIcon(QIcon(ImageStore::named("folder")));
    _openButton->setAutoRaise(true);
    _openButton->setCursor(Qt::ArrowCursor);
    // Without this a click on the button would take the keyboard focus away from the field.
    _openButton->setFocusPolicy(Qt::NoFocus);
    _openButton->hide();
    _spinner = new BusySpinner(this);
    _spinner->hide();
}

void RVTextView::setIsWhiteBG(bool white)
{
    _isWhiteBG = white;
    _field->setIsWhitePlaceHolder(!white);
}

void RVTextView::setIsEditable(bool editable)
{
    _isEditable = editable;
    _field->setReadOnly(!editable);
}

void RVTextView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _field->setGeometry(rect());
    const QRect right(width() - sideRoom, (height() - 16) / 2, 16, 16);
    // The rectangle lies over the field, not beside it; the width given to setDecWidth() matches
    // this strip.
    _openButton->setGeometry(right);
    _spinner->setGeometry(right);
}

bool RVTextView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _field && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit ended();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The view's Qt parent is parentView, while the controller itself gets no parent, so whoever
// creates the controller decides how long it lives.
KavoTextViewController::KavoTextViewController(QWidget* parentView) : _view(new RVTextView(parentView))
{
    connect(_view->openButton(), &QToolButton::clicked, this, &KavoTextViewController::openClicked);
    connect(_view, &RVTextView::ended, this, &KavoTextViewController::ended);
}

RVTextField* KavoTextViewController::textField() const
{
    return _view->textField();
}

void KavoTextViewController::setText(const QString& text)
{
    textField()->setText(text);
}

QString KavoTextViewController::getText() const
{
    return textField()->text();
}

std::optional<QUrl> KavoTextViewController::getUrl() const
{
    return urlFromText(getText());
}

std::optional<QUrl> KavoTextViewController::urlFromText(const QString& text)
{
    // Read as typed, escapes kept: unescaping first would refuse every URL with an escaped space or letter.
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        return std::nullopt;
    if (!url.scheme().isEmpty())
        return url;
    const QUrl withScheme("http://" + text, QUrl::StrictMode);
    if (!withScheme.isValid())
        return std::nullopt;
    return withScheme;
}

void KavoTextViewController::setCapt(const QString& placeholder)
{
    textField()->setPlaceholderText(placeholder);
}

void KavoTextViewController::setFocus()
{
    textField()->setFocus(Qt::OtherFocusReason);
}

void KavoTextViewController::setIsWhiteBG(bool white)
{
    _view->setIsWhiteBG(white);
    if (!white) {
        QPalette p = textField()->palette();
        p.setColor(QPalette::Text, Qt::white);
        textField()->setPalette(p);
    }
}

void KavoTextViewController::setEnabled(bool enabled)
{
    _view->setIsEnable(enabled);
    textField()->setEnabled(enabled);
}

void KavoTextViewController::setEditable(bool editable)
{
    _view->setIsEditable(editable);
}

void KavoTextViewController::setFontSize(int pixels)
{
    // Changing a copy of the current font keeps its family and weight.
    QFont font = textField()->font();
    font.setPixelSize(pixels);
    textField()->setFont(font);
}

void KavoTextViewController::showBtnOpen(bool show)
{
    if (show)
        textField()->setDecWidth(sideRoom);
    _view->openButton()->setVisible(show);
    textField()->setShowButton(show);
}

void KavoTextViewController::showProgress(bool show)
{
    textField()->setDecWidth(show ? std::optional<int>(sideRoom) : std::nullopt);
    // The cast holds because the RVTextView constructor stores a BusySpinner in this pointer; the
    // header knows it just as a QWidget, since the class is local here.
    static_cast<BusySpinner*>(_view->spinner())->setAnimating(show);
}

void KavoTextViewController::action()
{
    emit ended();
}
