/*
 * Steps through files supplied by a data source and picks a page for the current one. The arrow
 * buttons, handled keys and makeKeyAndOrderFront lead to reloadData, which asks for the count,
 * brings _index into range and passes the URL to showItem. That tries an image, then text, then
 * falls back to details; whichever succeeds sets the visible page and _presentation together.
 * _presentation stays none while there is nothing to show, and makeKeyAndOrderFront relies on
 * that.
 */
#include "UI/MainWindow/FilesView/PreviewPanel.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QMimeDatabase>
#include <QtGui/QDesktopServices>
#include <QtGui/QImageReader>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QFileIconProvider>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

namespace {

// Positions in _pages. The constructor must insert the pages in this order, since insertWidget
// appends when the index is past the end.
constexpr int imagePage = 0;
constexpr int textPage = 1;
constexpr int detailsPage = 2;
constexpr QSize previewSize(480, 360);

} // namespace

PreviewPanel::PreviewPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool),
      _pages(new QStackedWidget(this)),
      _image(new QLabel),
      _text(new QPlainTextEdit),
      _icon(new QLabel),
      _name(new QLabel),
      _kind(new QLabel),
      _size(new QLabel),
      _date(new QLabel),
      _counter(new QLabel),
      _previous(new QPushButton(style()->standardIcon(QStyle::SP_ArrowBack), QString())),
      _next(new QPushButton(style()->standardIcon(QStyle::SP_ArrowForward), QString())),
      _open(new QPushButton(tr("Open")))
{
    _image->setObjectName(QStringLiteral("previewImage"));
    _image->setAlignment(Qt::AlignCenter);
    _text->setReadOnly(true);
    _text->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto* details = new QWidget;
    auto* detailsLayout = new QVBoxLayout(details);
    detailsLayout->addStretch();
    for (QLabel* label : {_icon, _name, _kind, _size, _date}) {
        label->setAlignment(Qt::AlignCenter);
        // Without this a label would guess the format, and a file name containing tags could be
        // rendered as rich text.
        label->setTextFormat(Qt::PlainText);
        detailsLayout->addWidget(label);
    }
    detailsLayout->addStretch();

    _pages->insertWidget(imagePage, _image);
    _pages->insertWidget(textPage, _text);
    _pages->insertWidget(detailsPage, details);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(_previous);
    buttons->addWidget(_next);
    buttons->addWidget(_counter, 1, Qt::AlignCenter);
    buttons->addWidget(_open);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(_pages, 1);
    layout->addLayout(buttons);

    // The buttons must not take the keys that the task list receives.
    for (QPushButton* button : {_previous, _next, _open})
        button->setFocusPolicy(Qt::NoFocus);
    connect(_previous, &QPushButton::clicked, this, [this] { step(-1); });
    connect(_next, &QPushButton::clicked, this, [this] { step(1); });
    connect(_open, &QPushButton::clicked, this, &PreviewPanel::openCurrentItem);
    resize(previewSize);
}

void PreviewPanel::reloadData()
{
    const int count = _dataSource ? _dataSource->numberOfPreviewItemsInPreviewPanel(*this) : 0;
    if (count <= 0) {
        hide();
        _item.clear();
        _presentation = Presentation::none;
        return;
    }
    // The selection may have shrunk since the last load: index 4 with 2 items left becomes 1. This
    // also stops step at either end.
    _index = std::clamp(_index, 0, count - 1);
    updateButtons(count);
    showItem(_dataSource->previewItemAtIndex(*this, _index));
}

void PreviewPanel::makeKeyAndOrderFront()
{
    reloadData();
    // With no data source the presentation is none, so _dataSource is not null below.
    if (_presentation == Presentation::none)
        return;
    const QRect source = _dataSource->sourceFrameOnScreenForPreviewItem(*this, _index);
    // A visible panel keeps its place. A hidden one is centred on the row: at 480 by 360 its own
    // centre is (239, 179), so a row centred at (500, 400) puts the top left corner at (261, 221).
    if (!isVisible() && source.isValid())
        move(source.center() - rect().center());
    show();
    raise();
    activateWindow();
}

void PreviewPanel::step(int delta)
{
    _index += delta;
    reloadData();
}

void PreviewPanel::updateButtons(int count)
{
    _previous->setEnabled(_index > 0);
    _next->setEnabled(_index < count - 1);
    _counter->setText(QStringLiteral("%1 / %2").arg(_index + 1).arg(count));
}

void PreviewPanel::showItem(const QUrl& url)
{
    _item = url;
    // A URL that is not local leaves the path empty, which skips the image and text attempts.
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    setWindowTitle(QFileInfo(path.isEmpty() ? url.toString() : path).fileName());
    if (!path.isEmpty() && (showImage(path) || showText(path)))
        return;
    showDetails(path);
}

bool PreviewPanel::showImage(const QString& path)
{
    QImageReader reader(path);
    reader.setAllocationLimit(imageAllocationLimitMB);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return false;
    // Decoding can still fail after canRead, on damaged data or when the allocation limit is
    // passed; the next presentation is then tried.
    const QImage image = reader.read();
    if (image.isNull())
        return false;
    const QPixmap pixmap = QPixmap::fromImage(image);
    // The image gets 464 by 344 pixels: one of 928 by 344 shrinks to 464 by 172, while a smaller
    // one is not enlarged.
    const QSize room = previewSize - QSize(16, 16);
    _image->setPixmap(image.width() > room.width() || image.height() > room.height()
                          ? pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                          : pixmap);
    _pages->setCurrentIndex(imagePage);
    _presentation = Presentation::image;
    return true;
}

bool PreviewPanel::showText(const QString& path)
{
    // Inheritance admits types derived from plain text, such as source code, not just text/plain
    // itself.
    if (!QMimeDatabase().mimeTypeForFile(path).inherits(QStringLiteral("text/plain")))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A character cut in half by the byte limit decodes to a replacement character.
    _text->setPlainText(QString::fromUtf8(file.read(textPreviewLimit)));
    _pages->setCurrentIndex(textPage);
    _presentation = Presentation::text;
    return true;
}

void PreviewPanel::showDetails(const QString& path)
{
    const QFileInfo info(path);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    _icon->setPixmap(QFileIconProvider().icon(info).pixmap(64, 64));
    _name->setText(info.fileName());
    _kind->setText(type.comment());
    _size->setText(info.exists() ? QLocale().formattedDataSize(info.size()) : QString());
    _date->setText(info.exists() ? QLocale().toString(info.lastModified(), QLocale::ShortFormat) : QString());
    _pages->setCurrentIndex(detailsPage);
    _presentation = Presentation::details;
}

void PreviewPanel::openCurrentItem()
{
    if (_item.isLocalFile() && QFileInfo::exists(_item.toLocalFile()))
        QDesktopServices::openUrl(_item);
}

void PreviewPanel::keyPressEvent(QKeyEvent* event)
{
    if (_dataSource && _dataSource->previewPanelHandleEvent(*this, *event)) {
        reloadData();
        return;
    }
    QWidget::keyPressEvent(event);
}
