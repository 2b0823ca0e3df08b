// Shows the tag panel (a selected row, a row under a drag of tasks), tag chips, a files tree and the speed-limit
// button, menu and dialog on a real X screen, light and dark, and writes <name>-<look>.png into the folder given
// as the only argument, for a person to look at.

#include "App/Seams/TagPanelFace.h"
#include "Model/Records/RVUrl.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/UserDefaults.h"
#include "ScreenshotProgram.h"
#include "UI/Controls/Appearance.h"
#include "UI/Controls/CheckBoxEdgeStyle.h"
#include "UI/MainWindow/FilesView/FilesModel.h"
#include "UI/MainWindow/FilesView/RVImageAndTextCell.h"
#include "UI/MainWindow/FilesView/RVOutlineView.h"
#include "UI/MainWindow/SpeedMenu/CustomSpeedSheet.h"
#include "UI/MainWindow/SpeedMenu/SpeedLimitMenu.h"
#include "UI/MainWindow/TagPanel/RVTagView.h"
#include "UI/MainWindow/TagPanel/TagListModel.h"
#include "UI/MainWindow/TagPanel/TagPanel.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cstdio>
#include <fstream>
#include <functional>

namespace {

// Leaves the widget on the screen after the grab, so a caller hides it or lets it go out of scope.
// The picture is read from the screen, not from the widget, which is why the widget is raised
// above the earlier windows and the event loop runs for 300 ms so that it can be mapped and
// painted first.
void shoot(QWidget* widget, const QString& name, const QString& folder)
{
    widget->show();
    widget->raise();
    TestSupport::runLoopFor(std::chrono::milliseconds(300));
    Screenshots::save(Screenshots::grabFromScreen(*widget), folder, name);
}

// The panel over a tag manager of its own, as it shows it; nothing else is asked of it here.
class TaggerFace : public TagPanelFace {
public:
    // Keeps a reference only, so the tagger must outlive the face; in main it is declared before
    // it.
    explicit TaggerFace(KavoTagger& tagger) : _tagger(tagger) {}
    std::vector<RVTag::Ptr> allTags() const override { return _tagger.allTags(); }
    std::vector<RVTag::Ptr> selectedTags() const override { return _tagger.selectedTags(); }
    void selectTags(const std::vector<RVTag::Ptr>& tags) override { _tagger.setSelectedTags(tags); }
    void selectedTagsChanged(const std::vector<RVTag::Ptr>&) override {}
    // No task can be looked up and none is selected here, so the two task queries have constant
    // answers.
    RVTask::Ptr taskWithUid(uint32_t) const override { return nullptr; }
    std::vector<uint32_t> selectedTaskUids() const override { return {}; }

private:
    KavoTagger& _tagger;
};

} // namespace

int main(int argc, char** argv)
{
    const std::optional<QString> folder = Screenshots::outputFolder(argc, argv);
    if (!folder)
        return 2;
    // Declared first among the objects so that it is destroyed last: the folder is removed only
    // after the store and the application are gone.
    const Screenshots::ScratchHome scratch;
    QApplication app(argc, argv);
    CheckBoxEdgeStyle::install(app);

    const std::filesystem::path home = scratch.path().toStdString();
    auto context = Screenshots::openScratchStore(scratch.path());
    if (!context)
        return 1;
    // Declared after the context whose raw pointer it is given, and so destroyed before it.
    KavoTagger tagger(home / "Downloads");
    tagger.setManagedObjectContext(context.get());
    const std::vector<RVTag::Ptr>& tags = tagger.allTags();
    // Tag i gets i * 3 + 1 tasks (1, 4, 7, 10 and so on), so the rows show different counts. The
    // uids start at i * 100 + 1, for example 101 to 104 for the second tag, and the ranges stay
    // apart while a tag has no more than 100 tasks.
    for (size_t i = 0; i < tags.size(); ++i)
        for (size_t n = 0; n < i * 3 + 1; ++n) {
            RVUrl::Ptr task = context->insertNewObject<RVUrl>(RVUrl::entityName);
            task->setUid(uint32_t(i * 100 + n + 1));
            task->addTagsObject(tags[i]);
        }
    std::filesystem::create_directories(home / "files/Movies");
    // The temporary stream closes at the end of the statement, so the whole file is on disk before
    // the files tree reads the folder.
    std::ofstream(home / "files/Movies/clip.mp4") << std::string(2'500'000, 'x');
    std::ofstream(home / "files/readme.txt") << "hello";

    TaggerFace face(tagger);
    int taken = 0;
    // The palette is set before a pass builds its widgets, and they are all built anew for the
    // other look. Windows already shot stay up until the pass ends; where two meet, as the speed
    // bar at x 500 does with the 260 wide chips at x 260, the raise in shoot puts the new one on
    // top.
    for (bool dark : {false, true}) {
        app.setPalette(dark ? Appearance::darkPalette() : Appearance::lightPalette());
        const QString look = dark ? "dark" : "light";

        QWidget window;
        window.setWindowTitle("tags");
        window.resize(200, 260);
        window.move(20, 20);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* panel = new TagPanel(face, {}, &window);
        layout->addWidget(panel);
        // Fills the table before a row is selected, because selecting an index that does not exist
        // selects nothing.
        panel->reloadTagsTable();
        panel->table()->selectionModel()->select(panel->model()->index(1), QItemSelectionModel::Select);
        panel->highlightRow(3);
        shoot(&window, "TagPanel-" + look, *folder);

        QWidget chips;
        chips.resize(260, 70);
        chips.move(260, 20);
        auto* plain = new RVTagView(&chips);
        plain->setGeometry(10, 8, 240, 24);
        plain->setTagName("Movies");
        plain->setTaskCount(12);
        auto* selected = new RVTagView(&chips);
        selected->setGeometry(10, 38, 240, 24);
        selected->setTagName("Applications");
        selected->setTaskCount(1500);
        selected->setIsSelected(true);
        shoot(&chips, "RVTagView-" + look, *folder);

        FilesModel model;
        auto root = std::make_shared<RVFileSystemItem>(home / "files");
        // A group heading with no file behind it goes in as row 0, which makes the real folder row
        // 1, the one expanded below.
        auto heading = std::make_shared<RVFileSystemItem>();
        heading->filePath = "Downloads";
        heading->isGroup = true;
        model.setRoots({heading, root});
        RVOutlineView tree;
        RVImageAndTextCell cell;
        tree.setModel(&model);
        tree.setItemDelegate(&cell);
        tree.resize(480, 220);
        tree.setColumnWidth(0, 170);
        tree.move(20, 320);
        tree.expandAll();
        tree.expand(model.index(1, 0));
        shoot(&tree, "RVOutlineView-" + look, *folder);

        // Both values are written before the menu is built and its state loaded, so that they can
        // show in it. They go to the standard defaults, one reason for the scratch home.
        Platform::UserDefaults::standardUserDefaults().setObject(int64_t(1), "SpeedLimitType");
        Platform::UserDefaults::standardUserDefaults().setObject(int64_t(300), "BandLimitationValue");
        QWidget bar;
        bar.resize(200, 40);
        bar.move(500, 20);
        SpeedLimitMenu speed({}, &bar);
        speed.speedLimitButton()->move(8, 6);
        speed.loadSpeedControlState();
        shoot(&bar, "SpeedLimitButton-" + look, *folder);
        // popup returns at once, where exec would block until the menu closed and the grab could
        // not run. The menu is hidden afterwards so that it does not lie over the dialog or hold
        // the input.
        speed.menuDownloadSpeed()->menu()->popup(QPoint(500, 80));
        shoot(speed.menuDownloadSpeed()->menu(), "SpeedLimitMenu-" + look, *folder);
        speed.menuDownloadSpeed()->menu()->hide();

        CustomSpeedSheet sheet(CustomSpeedSheet::download);
        sheet.move(700, 300);
        shoot(&sheet, "CustomSpeedSheet-" + look, *folder);
        // The number of shoot calls in one pass; it must change with them, since it only feeds the
        // printed total.
        taken += 6;
    }
    std::printf("%d screenshots in %s\n", taken, qPrintable(*folder));
    // Only a PNG that could not be written counts as a failure here, as the pictures themselves
    // are not checked.
    return Screenshots::exitStatus();
}
