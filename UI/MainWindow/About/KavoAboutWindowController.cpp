/*
 * Builds a fixed-size panel once in the constructor with its labels still empty, and leaves the
 * texts to initUI, which has to run before the window is shown. The labels and their layout belong
 * to the custom view and the view to the window, so freeing _window frees them too. The caller
 * does the showing, through window().
 */
#include "UI/MainWindow/About/KavoAboutWindowController.h"

#include "UI/Controls/ImageStore.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/RVCustomView.h"

#include <QtGui/QShortcut>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr int iconSize = 96;

// The panel is white in either appearance, so the texts keep dark colours of their own.
QLabel* makeLabel(QWidget* parent, int pixelSize, bool bold, const QColor& color)
{
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    // Changes one role in a copy of the label's palette: WindowText, which QLabel draws plain text
    // with.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

QString infoText(const Platform::Dictionary& info, std::string_view key)
{
    return QString::fromStdString(Platform::lookup(info, key).toString());
}

} // namespace

KavoAboutWindowController::KavoAboutWindowController(Platform::Dictionary info)
    : _info(std::move(info)), _window(std::make_unique<QWidget>())
{
    _window->setFixedSize(340, 280);
    _mainView = new RVCustomView(_window.get());
    _mainView->setGeometry(_window->rect());
    _imgKavo = new QLabel(_mainView);
    _imgKavo->setPixmap(ImageStore::named(QStringLiteral("kavoicon"), QSize(iconSize, iconSize)));
    _imgKavo->setAlignment(Qt::AlignHCenter);
    _lblKavo = makeLabel(_mainView, 20, true, QColor(30, 30, 30));
    _lblVersion = makeLabel(_mainView, 12, false, QColor(60, 60, 60));
    _lblCopyright = makeLabel(_mainView, 11, false, QColor(120, 120, 120));
    _lblCopyright->setWordWrap(true);

    auto* column = new QVBoxLayout(_mainView);
    column->setContentsMargins(20, 24, 20, 20);
    column->setSpacing(8);
    column->addWidget(_imgKavo);
    column->addSpacing(4);
    column->addWidget(_lblKavo);
    column->addWidget(_lblVersion);
    column->addStretch();
    column->addWidget(_lblCopyright);

    // A QShortcut works by default while its parent's window is active, so Escape pressed in
    // another window does not come here.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), _window.get());
    connect(escape, &QShortcut::activated, this, &KavoAboutWindowController::cancel);
}

KavoAboutWindowController::~KavoAboutWindowController() = default;

void KavoAboutWindowController::initUI()
{
    _lblCopyright->setText(Localized::text("copyright"));
    _lblVersion->setText(Localized::textWithArguments(
        "AboutVersion", {infoText(_info, "CFBundleShortVersionString"), infoText(_info, "CFBundleVersion")}));
    _lblKavo->setText(infoText(_info, "CFBundleName"));
    // Reads the name back from the label, so it must follow the line that fills it.
    _window->setWindowTitle(_lblKavo->text());
    _mainView->backgroundColor = Qt::white;
    _mainView->update();
}

void KavoAboutWindowController::cancel()
{
    // Closing just hides the window, as Qt::WA_DeleteOnClose is not set here; _window still owns
    // it.
    _window->close();
}
