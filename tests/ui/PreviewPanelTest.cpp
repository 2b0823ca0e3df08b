/*
 * Feeds a preview panel from a scripted list of files and checks what it shows, where it stands in
 * the list, when it hides and what it passes to the desktop. The tests write small files into a
 * temporary directory, put their URLs into the source and call reloadData(), since the source has
 * no means of telling the panel that its list changed. The panel asks the source back for the
 * number of items, for the item at its index and for the handling of keys.
 */
#include "support/TempDir.h"
#include "support/ui/UiFixture.h"

#include "UI/MainWindow/FilesView/PreviewPanel.h"

#include <QtCore/QBuffer>
#include <QtCore/QtEndian>
#include <QtGui/QDesktopServices>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <string>
#include <vector>

using namespace UiTest;

namespace {

using Presentation = PreviewPanel::Presentation;

// Items as the task list would give them; key presses move the selection as the list does.
class ScriptedSource : public PreviewPanelDataSource {
public:
    std::vector<QUrl> items;
    int handledKeys = 0;
    QRect sourceFrame;

    int numberOfPreviewItemsInPreviewPanel(PreviewPanel&) override { return int(items.size()); }
    QUrl previewItemAtIndex(PreviewPanel&, int index) override { return items.at(size_t(index)); }
    // Takes the Down key alone and answers false for others, which leaves them to the panel. Down
    // turns the list by one place, so a, b, c becomes b, c, a and the panel's unchanged index now
    // stands on the next file.
    bool previewPanelHandleEvent(PreviewPanel&, QKeyEvent& event) override
    {
        if (event.key() != Qt::Key_Down)
            return false;
        ++handledKeys;
        std::rotate(items.begin(), items.begin() + 1, items.end());
        return true;
    }
    QRect sourceFrameOnScreenForPreviewItem(PreviewPanel&, int) override { return sourceFrame; }
};

// The checksum that PNG chunks carry, worked out bit by bit from the lowest bit up. It starts from
// all ones and is inverted at the end, as the format requires.
uint32_t crc32(const QByteArray& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (char byte : bytes) {
        crc ^= uint8_t(byte);
        // When the low bit is 1, 0 minus 1 wraps to a mask of all ones and the polynomial is
        // applied; when it is 0, the mask is 0 and only the shift remains.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A valid PNG whose header claims 60000×60000 pixels (14 GB decoded) over a single pixel of data.
QByteArray hugeClaimPng()
{
    QByteArray bytes = pngBytes(QImage(1, 1, QImage::Format_RGB32));
    // Eight bytes of signature and four of length make 12.
    constexpr int ihdrType = 12; // after the signature and the chunk length
    // The width follows the four type bytes at offset 16 and the height is at 20, both big-endian.
    qToBigEndian<uint32_t>(60000, bytes.data() + ihdrType + 4);
    qToBigEndian<uint32_t>(60000, bytes.data() + ihdrType + 8);
    // The checksum covers the type and the 13 data bytes, 17 in all, and is stored at offset 29.
    // Left stale, it could get the file refused as damaged, and the claimed size would not be what
    // is tested.
    qToBigEndian<uint32_t>(crc32(bytes.mid(ihdrType, 4 + 13)), bytes.data() + ihdrType + 4 + 13);
    return bytes;
}

// Members are built in order and destroyed in reverse, so the panel goes while its source and the
// application still exist.
class PreviewPanelTest : public UiFixture {
protected:
    QUrl write(const std::string& name, const QByteArray& bytes)
    {
        return QUrl::fromLocalFile(QString::fromStdString(dir.writeFile(name, bytes.toStdString())));
    }

    // The panel is a widget: the application comes first.
    QApplication& app = application();
    TestSupport::TempDir dir{"preview"};
    ScriptedSource source;
    PreviewPanel panel;
};

TEST_F(PreviewPanelTest, ShowsEachKindOfFileSafely)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QByteArray html = "<html><body><h1>Title</h1><img src=\"http://127.0.0.1:1/x.png\"></body></html>";
    // The text runs past the limit by 5000 letters and a tail, and the expected text ends exactly
    // at the limit.
    QByteArray longText(PreviewPanel::textPreviewLimit + 5000, 'a');
    longText.append("TAIL");
    // 131 is odd, so its multiples modulo 256 pass through all byte values before repeating: 0,
    // 131, 6 and so on, 16 rounds in 4096 bytes. Zero bytes are among them.
    QByteArray binary(4096, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 131) % 256);

    struct Case {
        const char* name;
        QByteArray bytes;
        Presentation presentation;
        QString text; // the text shown, for text
    };
    const Case cases[] = {
        {"picture.png", pngBytes(picture), Presentation::image, {}},
        {"notes.txt", "first line\nsecond line\n", Presentation::text, "first line\nsecond line\n"},
        {"page.html", html, Presentation::text, QString::fromUtf8(html)},
        {"long.log", longText, Presentation::text, QString(PreviewPanel::textPreviewLimit, 'a')},
        {"huge.png", hugeClaimPng(), Presentation::details, {}},
        {"data.bin", binary, Presentation::details, {}},
    };
    panel.setDataSource(&source);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source.items = {write(c.name, c.bytes)};
        panel.show();
        panel.reloadData();
        ASSERT_TRUE(panel.isVisible());
        EXPECT_EQ(panel.previewItemURL(), source.items.front());
        EXPECT_EQ(panel.presentation(), c.presentation);
        if (c.presentation == Presentation::text) {
            EXPECT_EQ(panel.findChild<QPlainTextEdit*>()->toPlainText(), c.text);
        }
        if (c.presentation == Presentation::image) {
            // The pixmap keeps the picture's own 40 by 30.
            EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("previewImage"))->pixmap().size(), picture.size());
        }
        // The details give the file's name and its size on disk; for huge.png that is the size of
        // the small file, not of the pixels it claims.
        if (c.presentation == Presentation::details) {
            QStringList shown;
            for (QLabel* label : panel.findChildren<QLabel*>())
                shown << label->text();
            EXPECT_TRUE(shown.contains(QLatin1String(c.name))) << shown.join('|').toStdString();
            EXPECT_TRUE(shown.contains(QLocale().formattedDataSize(c.bytes.size())));
        }
    }
}

TEST_F(PreviewPanelTest, OpensOverTheSourceFrameOnlyWithItems)
{
    panel.setDataSource(&source);
    source.sourceFrame = QRect(300, 200, 40, 20);
    panel.makeKeyAndOrderFront();
    EXPECT_FALSE(panel.isVisible());

    source.items = {write("a.txt", "a")};
    panel.makeKeyAndOrderFront();
    EXPECT_TRUE(panel.isVisible());
    // The panel opens centred on the frame. For 40 by 20 at 300, 200, QRect puts the centre at
    // 319, 209.
    EXPECT_EQ(panel.pos() + panel.rect().center(), source.sourceFrame.center());
}

TEST_F(PreviewPanelTest, FollowsTheSourceAndHidesWithoutItems)
{
    const QUrl first = write("a.txt", "a");
    const QUrl second = write("b.txt", "b");
    const QUrl third = write("c.txt", "c");
    source.items = {first, second, third};
    panel.setDataSource(&source);
    panel.show();
    panel.reloadData();
    EXPECT_EQ(panel.previewItemURL(), first);

    // findChildren returns the buttons in the order they were added, so the panel's back button
    // has to come before its forward button.
    auto buttons = panel.findChildren<QPushButton*>();
    QPushButton* previous = buttons.at(0);
    QPushButton* next = buttons.at(1);
    EXPECT_FALSE(previous->isEnabled());
    next->click();
    next->click();
    EXPECT_EQ(panel.previewItemURL(), third);
    EXPECT_FALSE(next->isEnabled());
    previous->click();
    EXPECT_EQ(panel.previewItemURL(), second);

    // Keys go to the source, then the panel shows what the source now answers.
    QTest::keyClick(&panel, Qt::Key_Down);
    // The index is 1 here. The key turns the list from a, b, c to b, c, a, and index 1 then holds
    // the third file.
    EXPECT_EQ(source.handledKeys, 1);
    EXPECT_EQ(panel.previewItemURL(), third);

    // A shorter list keeps the index within it.
    source.items = {first};
    panel.reloadData();
    EXPECT_EQ(panel.previewItemURL(), first);

    source.items.clear();
    panel.reloadData();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(panel.previewItemURL().isEmpty());
}

// The desktop services call the handler's slot by name, so this has to be a QObject with a real
// slot.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

TEST_F(PreviewPanelTest, OpensOnlyAnExistingFileThroughTheDesktop)
{
    UrlRecorder recorder;
    // Takes over the file scheme for the whole process, so the script is recorded and not run.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    const QUrl script = write("run.sh", "#!/bin/sh\ntouch ran\n");
    source.items = {script};
    panel.setDataSource(&source);
    panel.reloadData();
    panel.openCurrentItem();
    EXPECT_EQ(recorder.opened, QList<QUrl>{script});

    // This path was never written, so the count must stay at 1.
    source.items = {QUrl::fromLocalFile(QString::fromStdString(dir.pathOf("gone.txt")))};
    panel.reloadData();
    panel.openCurrentItem();
    EXPECT_EQ(recorder.opened.size(), 1);
    // Given back before the recorder, a local, is destroyed.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

} // namespace

#include "PreviewPanelTest.moc"
