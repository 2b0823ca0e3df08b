// Shows the intake's list windows on a real X screen, light and dark: the URL list with its file-kind groups, the
// FTP file list and the adding progress; writes url-list-, ftp-list- and adding-<look>.png into the folder given
// as the only argument, for a person to look at.

#include "ScreenshotProgram.h"

#include "Model/Tags/RVAutoTagHelper.h"
#include "UI/Controls/Appearance.h"
#include "UI/Controls/CheckBoxEdgeStyle.h"
#include "UI/Intake/FTPFileListController.h"
#include "UI/Intake/KavoAddUrlsController.h"
#include "UI/Intake/KavoUrlListController.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTableView>

#include <chrono>

namespace {

// Raised because the picture comes from the screen itself, where another window on top would be in
// it; the wait lets the drawing settle.
void shoot(QWidget& window, const QString& folder, const QString& name)
{
    window.show();
    window.raise();
    Screenshots::waitUntilShown(window, name);
    TestSupport::runLoopFor(std::chrono::milliseconds(300));
    Screenshots::save(Screenshots::grabFromScreen(window), folder, name);
}

// Ten links on one host, over several kinds of file so that the list has groups to offer. main()
// checks for ten rows, so a path added here changes that number too.
Platform::Array pageLinks()
{
    Platform::Array links;
    for (const char* path : {"/media/trailer.mp4", "/media/trailer-hd.mkv", "/music/theme.mp3", "/files/source.tar.gz",
                             "/files/setup.zip", "/files/manual.pdf", "/about/", "/img/poster.jpg",
                             // Names with blanks and accents, as the list gets them decoded.
                             "/files/My File.iso", "/files/café.iso"})
        links.push_back(Platform::Dictionary{{"url", std::string("https://www.example.org") + path}});
    return links;
}

// Five files with dates counted back from now, so the listing keeps the same ages whenever the
// program runs. main() checks for five rows.
Platform::Array folderListing()
{
    // Taken once, so files of the same age get the very same date, and cut to whole milliseconds,
    // the precision the dates are stored in.
    const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    Platform::Array files;
    const struct {
        const char* name;
        int64_t size;
        int days;
    } rows[] = {{"debian-12.iso", 658505728, 0},
                {"README.txt", 2140, 1},
                {"checksums.sha256", 512, 1},
                {"pictures.zip", 48211000, 40},
                {"notes.pdf", 310000, 400}};
    // The age in days becomes hours: 40 days for pictures.zip is 960 hours before now, and 0 days
    // is now itself.
    for (const auto& row : rows)
        files.push_back(Platform::Dictionary{
            {"filename", row.name}, {"size", row.size}, {"date", now - std::chrono::hours(24 * row.days)}});
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<QString> folder = Screenshots::outputFolder(argc, argv);
    if (!folder)
        return 2;
    const Screenshots::ScratchHome scratch;
    QApplication app(argc, argv);
    CheckBoxEdgeStyle::install(app);

    // The windows are locals of the round, so each look gets new ones, built after its palette is
    // set.
    for (bool dark : {false, true}) {
        const QString look = dark ? "dark" : "light";
        app.setPalette(dark ? Appearance::darkPalette() : Appearance::lightPalette());

        KavoUrlListController list(RVAutoTagHelper::fileKindGroups());
        list.setUrlsList(pageLinks());
        list.setReferrer("https://www.example.org/downloads");
        // Setting the index from code does not send the combo box's activated signal, which Qt
        // keeps for a person's choice; the filter action is therefore called directly with the
        // same index.
        list.filters()->setCurrentIndex(1);
        list.selectFilterAction(1);
        // All ten rows are expected even with a group chosen, so choosing one must not drop links
        // from the list. Two filters are the least that make index 1 valid.
        if (list.fileView()->model()->rowCount() != 10 || list.filters()->count() < 2)
            Screenshots::fail("url-list-" + look, "the list does not show the links and their groups");
        shoot(list, *folder, "url-list-" + look);
        // Hidden before the next window comes up, to keep it out of that picture.
        list.hide();

        FTPFileListController files;
        files.setFileList(folderListing());
        // The blank in the folder name shows how the title handles one.
        files.setTitle("ftp://mirror.example.net/pub/debian 12");
        files.ftpFileView()->selectRow(1);
        files.doubleActionX();
        // Checked after the action on the selected row, which must leave the listing at its five
        // files.
        if (files.ftpFileView()->model()->rowCount() != 5)
            Screenshots::fail("ftp-list-" + look, "the list does not show the five files");
        shoot(files, *folder, "ftp-list-" + look);
        files.hide();

        KavoAddUrlsController adding;
        // The progress text needs both numbers: 96 from the update and 250 from this total give
        // "Added 96 of 250".
        adding.setUrlsCount(250);
        adding.updateProgress(96);
        if (adding.lblProress()->text() != "Added 96 of 250")
            Screenshots::fail("adding-" + look, "the progress text is not \"Added 96 of 250\"");
        shoot(adding, *folder, "adding-" + look);
        adding.closeWindow();
    }
    // Failures from both looks are gathered until here, so one bad window does not keep the others
    // from being written.
    return Screenshots::exitStatus();
}
