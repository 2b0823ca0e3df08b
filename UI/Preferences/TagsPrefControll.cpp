/*
 * Joins a table of tags to a set of detail fields, with _tag naming the one tag the fields belong
 * to, or null while several are selected. A selection change first checks the fields and stores
 * them into the old _tag, and only then loads the new one, so storing has to come before setTag.
 * Rule edits skip that path: the editor's delegate call writes them to the tag directly. Changing
 * a tag and saving are separate steps; the tagger saves after adding, naming and removing tags and
 * when the window closes.
 */
#include "UI/Preferences/TagsPrefControll.h"

#include "Model/Helpers/FindSystemFolder.h"
#include "Model/Helpers/RecordPaths.h"
#include "Model/Tags/KavoTagger.h"
#include "Model/Tags/RVAutoTagHelper.h"
#include "Model/Tags/RuleBounds.h"
#include "Platform/UserDefaults.h"
#include "UI/Controls/AlertPresenter.h"
#include "UI/Controls/FileDialogs.h"
#include "UI/Controls/Localized.h"
#include "UI/Preferences/PreferencesSeams.h"
#include "UI/Preferences/TagFolderChoice.h"
#include "UI/Preferences/TagNameRules.h"
#include "UI/Preferences/TagsPrefTableModel.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractItemDelegate>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view bookmarksKey = "bookmarks";
constexpr int ruleEditorWidth = 380;

QString labelText(const char* key)
{
    return Localized::format("%@:", {Localized::text(key)});
}

void warn(const QString& message, const QString& information, const char* button)
{
    AlertRequest alert;
    alert.style = AlertRequest::Style::Warning;
    alert.messageText = message;
    alert.informativeText = information;
    alert.buttons = {Localized::text(button)};
    AlertPresenter::shared().runModal(alert);
}

// A tag without a name counts as having an empty one, so the comparisons with the name field need
// no case of their own.
std::string nameOf(const RVTag& tag)
{
    return tag.name().value_or(std::string());
}

Platform::Data bookmarkOf(const std::string& folder)
{
    return Platform::Data(folder.begin(), folder.end());
}

} // namespace

// The seams are kept by reference and must outlive the pane; the tagger pointer may be null, and
// the methods that use it check for that.
TagsPrefControll::TagsPrefControll(const PreferencesSeams& seams, QWidget* parent)
    : PreferencesPane(parent), _seams(seams), _tagger(seams.tagger)
{
    _model = new TagsPrefTableModel(this);
    _tagsTable = new QTableView(this);
    _tagsTable->setModel(_model);
    _tagsTable->horizontalHeader()->hide();
    _tagsTable->horizontalHeader()->setStretchLastSection(true);
    _tagsTable->verticalHeader()->hide();
    _tagsTable->setShowGrid(false);
    _tagsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    _tagsTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Names are typed in the list only for a tag just added, when the pane opens the cell itself.
    _tagsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);

    _addSegment = new QToolButton(this);
    _addSegment->setText(QStringLiteral("+"));
    _removeSegment = new QToolButton(this);
    _removeSegment->setText(QStringLiteral("\u2212"));

    _lblName = new QLabel(this);
    _lblPath = new QLabel(this);
    _lblAutoTagOptions = new QLabel(this);
    _lblRuleRefused = new QLabel(this);
    _lblRuleRefused->setWordWrap(true);
    _lblRuleRefused->hide();
    _edName = new QLineEdit(this);
    _edPath = new QLineEdit(this);
    _btnPath = new QToolButton(this);
    _btnPath->setText(QStringLiteral("\u2026"));
    _chkItunesItegrations = new QCheckBox(this);

    auto* rules = new QScrollArea(this);
    rules->setWidgetResizable(false);
    rules->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget hands it to the scroll area, which then owns it.
    _prAutoTagOptions = new RVPredicateEditor(QRect(0, 0, ruleEditorWidth, RVPredicateEditor::rowHeight));
    rules->setWidget(_prAutoTagOptions);
    _prAutoTagOptions->setDelegate(this);

    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    segments->addWidget(_addSegment);
    segments->addWidget(_removeSegment);
    segments->addStretch();
    auto* list = new QVBoxLayout;
    list->addWidget(_tagsTable);
    list->addLayout(segments);

    auto* path = new QHBoxLayout;
    path->addWidget(_edPath);
    path->addWidget(_btnPath);
    auto* details = new QGridLayout;
    details->addWidget(_lblName, 0, 0);
    details->addWidget(_edName, 0, 1);
    details->addWidget(_lblPath, 1, 0);
    details->addLayout(path, 1, 1);
    details->addWidget(_chkItunesItegrations, 2, 1);
    details->addWidget(_lblAutoTagOptions, 3, 0, 1, 2);
    details->addWidget(_lblRuleRefused, 4, 0, 1, 2);
    details->addWidget(rules, 5, 0, 1, 2);
    details->setRowStretch(5, 1);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(list, 1);
    layout->addLayout(details, 2);

    connect(_model, &TagsPrefTableModel::nameEntered, this, &TagsPrefControll::nameEntered);
    // Runs however the name editor closes, so the naming state cannot outlast the editor.
    connect(_tagsTable->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        _newTagEditing = false;
        _editedRow = QPersistentModelIndex();
    });
    connect(_addSegment, &QToolButton::clicked, this, &TagsPrefControll::addTag);
    connect(_removeSegment, &QToolButton::clicked, this, &TagsPrefControll::removeTag);
    connect(_btnPath, &QToolButton::clicked, this, &TagsPrefControll::selectFolderAction);
    connect(_chkItunesItegrations, &QCheckBox::clicked, this, &TagsPrefControll::changeItunesIntegrations);
    connect(_edName, &QLineEdit::editingFinished, this, &TagsPrefControll::nameFieldDidEndEditing);
    _edName->installEventFilter(this);

    _model->setTagger(_tagger);
    // setModel gave the table this selection model, so the connection has to come after it;
    // another setModel call would bring a new selection model and leave this connection behind.
    connect(_tagsTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TagsPrefControll::tableViewSelectionDidChange);
    initUI();
}

TagsPrefControll::~TagsPrefControll()
{
    // The children outlive this part of the pane: a focused field losing its focus must not call back into it.
    _prAutoTagOptions->setDelegate(nullptr);
    _edName->removeEventFilter(this);
    // disconnect(this) also drops the closeEditor lambda, because it was connected with the pane
    // as its context object.
    for (QObject* sender :
         std::initializer_list<QObject*>{_edName, _model, _tagsTable->selectionModel(), _tagsTable->itemDelegate()})
        sender->disconnect(this);
}

void TagsPrefControll::initUI()
{
    _lblName->setText(labelText("hdTag"));
    _lblPath->setText(labelText("hdFolder"));
    _lblAutoTagOptions->setText(Localized::text("prefTagOptions"));
    _chkItunesItegrations->setText(Localized::text("iTunesIntegration"));
    _lblRuleRefused->setText(Localized::text("tagRuleRefused"));
    _edPath->setReadOnly(true);
    _removeSegment->setEnabled(false);
}

void TagsPrefControll::setupSettings(const Platform::Dictionary& settings)
{
    _defaultDownloadDirectory = Platform::lookup(settings, "DefaultDownloadDirectory").toString();
    // Each opening lists the tags as they are now (one may have gone from the main window meanwhile) and
    // starts on the first; nothing shown before is stored.
    setTag(nullptr);
    _model->reload();
    // The selection change this causes loads the first tag into the fields. With an empty list
    // _tag stays null and there is nothing to store.
    if (_model->rowCount() > 0)
        selectRowAlone(0);
}

void TagsPrefControll::storeSettings(Platform::Dictionary&)
{
    // Tags live in the task store, not in the settings: the window's closing stores them (windowWillClose).
}

bool TagsPrefControll::validateBeforeLeaving()
{
    return validateCurrentTag();
}

void TagsPrefControll::windowWillClose()
{
    // Goes straight to applyTagOptions without validateTagOption, so closing raises no alert about
    // the fields: a name that cannot be used is simply put back to the stored one.
    applyTagOptions();
    if (_tagger)
        _tagger->save();
}

bool TagsPrefControll::completeEditing()
{
    if (!_newTagEditing)
        return true;
    // closeEditor without a commitData signal makes the view drop the editor, so the typed text
    // does not go to the model.
    if (QWidget* editor = _editedRow.isValid() ? _tagsTable->indexWidget(_editedRow) : nullptr)
        emit _tagsTable->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    // Cleared here as well, for the case where no open editor was found and the closeEditor lambda
    // did not run.
    _newTagEditing = false;
    _editedRow = QPersistentModelIndex();
    return false;
}

// ---- Showing and storing the edited tag ----

void TagsPrefControll::setTag(RVTag::Ptr tag)
{
    // Nothing is stored on the way: edits to the old tag are lost unless applyTagOptions ran
    // before this call.
    _tag = std::move(tag);
    loadTagOption();
}

void TagsPrefControll::loadTagOption()
{
    // The refusal belongs to the tag shown before, so it is cleared even when there is no new tag
    // to load.
    _ruleRefused = false;
    _lblRuleRefused->hide();
    if (!_tag)
        return;
    // Undoes the disabling that updateFromSelection does for several tags. The media-library box
    // is left out because tableViewSelectionDidChange decides on it separately.
    for (QWidget* control : std::initializer_list<QWidget*>{_lblName, _lblPath, _edName, _btnPath, _prAutoTagOptions})
        control->setEnabled(true);
    _edName->setText(QString::fromStdString(nameOf(*_tag)));
    _edPath->setText(QString::fromStdString(_tag->path().value_or(std::string())));
    _chkItunesItegrations->setCheckState(isMusicTag(*_tag) ? Qt::Checked : Qt::Unchecked);
    _prAutoTagOptions->removeAllItems();
    RuleBounds::StoredRule stored = RuleBounds::storedRule(*_tag);
    // While this flag is up, applyTagOptions leaves the rule alone. Without it, the editor,
    // emptied just above, would be stored over the refused rule at the next selection change.
    _ruleRefused = !stored.refusal.empty();
    _lblRuleRefused->setVisible(_ruleRefused);
    if (stored.rule) {
        Platform::Value shown(std::move(*stored.rule));
        _prAutoTagOptions->setPredicate(shown);
    }
}

void TagsPrefControll::applyTagOptions()
{
    if (!_tag)
        return;
    const QString name = _edName->text();
    // Only a changed name is checked, since validateNewTagName refuses a name that any tag has
    // already, the edited tag included.
    if (name.toStdString() != nameOf(*_tag)) {
        // A name that could not name a folder or a file tag never reaches the tag.
        if (validateNewTagName(name))
            _tag->setName(name.toStdString());
        else
            _edName->setText(QString::fromStdString(nameOf(*_tag)));
    }
    const std::string path = _edPath->text().toStdString();
    if (path != _tag->path().value_or(std::string()))
        _tag->setPath(path);
    // A signal goes out only when the box and the tag's present state disagree. A partly checked
    // box matches neither branch and changes nothing.
    const bool music = isMusicTag(*_tag);
    if (_chkItunesItegrations->checkState() == Qt::Checked && !music)
        emit addMusicTag(_tag);
    else if (_chkItunesItegrations->checkState() == Qt::Unchecked && music)
        emit removeMusicTag(*_tag);
    if (!_ruleRefused)
        storeRule();
}

void TagsPrefControll::updateFromSelection()
{
    const std::vector<RVTag::Ptr> selected = selectedTags();
    // An empty selection changes nothing: _tag and the fields stay on the last tag until another
    // row is selected or a caller such as removeTag clears _tag.
    if (selected.empty())
        return;
    if (selected.size() > 1) {
        // _tag must be null before the placeholder text goes into the fields; otherwise that text
        // could be taken for an edit and stored as the tag's name and path.
        setTag(nullptr);
        _lblName->setEnabled(false);
        _lblPath->setEnabled(false);
        _edName->setText(Localized::text("multipleTagValues"));
        _edPath->setText(Localized::text("multipleTagValues"));
        _edName->setEnabled(false);
        // The third state is needed to show that some tag in the selection feeds the library.
        _chkItunesItegrations->setTristate(true);
        _chkItunesItegrations->setCheckState(iTunesIntegrationState());
        // The folder button stays: a folder chosen for several tags takes each tag's folder inside it.
        _prAutoTagOptions->removeAllItems();
        _prAutoTagOptions->setEnabled(false);
        return;
    }
    // Dropped again for a single tag, or a click could stop at the partial state, which
    // changeItunesIntegrations treats as off.
    _chkItunesItegrations->setTristate(false);
    setTag(selected.front());
}

void TagsPrefControll::tableViewSelectionDidChange()
{
    // _tag is still the tag shown before the change. If its fields are refused, the faulty one is
    // put back and nothing is stored, but the selection moves on all the same.
    if (_tag && validateTagOption())
        applyTagOptions();
    updateFromSelection();
    // Looks at _tag after updateFromSelection has set it, so the button goes off when the newly
    // shown tag is the tagger's default one.
    _removeSegment->setEnabled(!_tag || !_tagger || _tag != _tagger->defaultTag());
    const std::vector<RVTag::Ptr> selected = selectedTags();
    // Several tags show whether any of them feeds the library, but switch it only one by one.
    if (selected.size() >= 2)
        _chkItunesItegrations->setEnabled(false);
    else if (selected.size() == 1)
        _chkItunesItegrations->setEnabled(!notiTunesTags(selected.front()));
}

// ---- Checks ----

bool TagsPrefControll::validateCurrentTag()
{
    // The order keeps it to one alert: a blank or unusable name is reported first, and the search
    // for another tag of that name runs only when the fields pass.
    return validateTagOption() && !tagExist();
}

bool TagsPrefControll::validateTagOption()
{
    // Without one edited tag the fields hold nothing to store.
    if (!_tag)
        return true;
    // Tests only the faults that have an alert. The remaining rules, such as no "/" in a name, are
    // applied without one by validateNewTagName.
    if (!nameIsUsable(_edName->text())) {
        _edName->setText(QString::fromStdString(nameOf(*_tag)));
        return false;
    }
    if (_edPath->text().isEmpty()) {
        _edPath->setText(QString::fromStdString(_tag->path().value_or(std::string())));
        warn(Localized::text("msgfieldPathIsEmpy"), Localized::text("infofieldPathIsEmpty"), "CancelButton");
        return false;
    }
    return true;
}

bool TagsPrefControll::nameIsUsable(const QString& name)
{
    switch (TagNameRules::faultOf(name)) {
    case TagNameRules::Fault::none:
        return true;
    case TagNameRules::Fault::blank:
        warn(Localized::text("msgfieldNameIsEmpty"), Localized::text("infofieldNameIsEmpty"), "CancelButton");
        return false;
    case TagNameRules::Fault::controlCharacter:
        warn(Localized::text("msgfieldNameIsInvalid"), Localized::text("infofieldNameIsInvalid"), "CancelButton");
        return false;
    }
    // Reached only by a value outside the enumerators, which counts as refused.
    return false;
}

bool TagsPrefControll::tagExist()
{
    if (!_tag || !_tagger)
        return false;
    const QString name = _edName->text();
    const RVTag::Ptr other = _tagger->tagWithName(name.toStdString(), false);
    // Finding the edited tag itself is no clash, so an unchanged name passes.
    if (!other || other == _tag)
        return false;
    warn(Localized::text("infoCreateTag"), Localized::textWithArguments("msgCreateTag", {name}), "OKButton");
    _edName->setText(QString::fromStdString(nameOf(*_tag)));
    return true;
}

// Takes the name as an argument because text typed in the table is not in the name field. It goes
// through all the tags found, as the edited tag may be among them ahead of a real clash.
bool TagsPrefControll::tagExistWithName(const std::string& name)
{
    if (!_tagger)
        return false;
    for (const RVTag::Ptr& other : _tagger->tagsExistWithName(name)) {
        if (other == _tag)
            continue;
        warn(Localized::text("infoCreateTag"),
             Localized::textWithArguments("msgCreateTag", {QString::fromStdString(name)}), "OKButton");
        if (_tag)
            _edName->setText(QString::fromStdString(nameOf(*_tag)));
        return true;
    }
    return false;
}

// Answers without an alert and makes no exception for the edited tag, unlike tagExist: a tag's own
// current name counts as taken.
bool TagsPrefControll::validateNewTagName(const QString& name)
{
    if (_tagger && !_tagger->tagsExistWithName(name.toStdString()).empty())
        return false;
    return TagNameRules::isAcceptable(name);
}

// ---- The name field ----

void TagsPrefControll::nameFieldDidEndEditing()
{
    if (!_tag)
        return;
    // The first check that fails ends the chain, so at most one alert shows. An unchanged name
    // fails the last check, being taken by the tag itself, and putting it back below alters
    // nothing.
    if (!tagExist() && validateTagOption() && validateNewTagName(_edName->text())) {
        applyTagOptions();
        // The name was set on the tag directly and not through the model, so the list is repainted
        // here.
        _tagsTable->viewport()->update();
        return;
    }
    _edName->setText(QString::fromStdString(nameOf(*_tag)));
}

bool TagsPrefControll::eventFilter(QObject* watched, QEvent* event)
{
    // Escape in a changed name field puts the name back instead of closing the window.
    if (watched == _edName && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && _tag &&
        _edName->text().toStdString() != nameOf(*_tag)) {
        // Accepting the ShortcutOverride makes Qt send Escape on as an ordinary KeyPress instead
        // of a shortcut; the name is put back on that second event. With an unchanged name, Escape
        // takes its usual course.
        event->accept();
        if (event->type() == QEvent::KeyPress)
            _edName->setText(QString::fromStdString(nameOf(*_tag)));
        return true;
    }
    return PreferencesPane::eventFilter(watched, event);
}

// ---- Adding, naming and removing tags ----

void TagsPrefControll::addTag()
{
    if (!_tagger)
        return;
    // Clearing the selection fires tableViewSelectionDidChange, which stores the open fields into
    // the tag shown so far before the new one takes their place.
    _tagsTable->clearSelection();
    _model->reload();
    _newTagEditing = true;
    const RVTag::Ptr added = _tagger->addNewTag();
    if (added)
        emit quenloSendAddedNewTag("Preferences");
    _model->reload();
    const int row = _model->rowOfTag(added);
    if (row >= 0) {
        selectRowAlone(row);
        // A persistent index follows its row when rows move, so completeEditing can still find the
        // open editor through it.
        _editedRow = _model->index(row);
        _tagsTable->edit(_editedRow);
    } else {
        _tagsTable->clearSelection();
        // No editor opened, so no closeEditor signal will come to lower the flag.
        _newTagEditing = false;
    }
    _tagger->save();
    updateFromSelection();
    emit tagsChanged();
}

void TagsPrefControll::nameEntered(int row, const QString& typed)
{
    const RVTag::Ptr tag = _model->tagAt(row);
    if (!tag || !_tagger)
        return;
    const std::string name = typed.toStdString();
    if (!typed.isEmpty()) {
        // Tried in this order so that the checks with an alert speak first and the silent one
        // comes last. The first refusal stops the rest, and the tag then keeps the name it had.
        const bool refused =
            !nameIsUsable(typed) || tagExistWithName(name) || !validateTagOption() || !validateNewTagName(typed);
        if (!refused && name != nameOf(*tag)) {
            tag->setName(name);
            // Only a tag being named for the first time gets a folder from its name; renaming an
            // older one leaves its folder where it is.
            if (tag->isNew()) {
                const std::string base = _defaultDownloadDirectory.empty()
                                             ? FindSystemFolder::downloadsDirectory().string()
                                             : _defaultDownloadDirectory;
                const std::vector<RVTag::Ptr> tags = _tagger->allTags();
                // With a base of "/home/u/Downloads" and the name "Films" this gives
                // "/home/u/Downloads/Films", or "Films1" there when some tag already has the
                // first.
                const std::string folder =
                    TagFolderChoice::folderForNewTag(base, name, [&](const std::string& candidate) {
                        return std::any_of(tags.begin(), tags.end(), [&](const RVTag::Ptr& other) {
                            return other->path() && TagFolderChoice::sameFolder(*other->path(), candidate);
                        });
                    });
                // The old folder is the shared Downloads folder: the tag gets a folder of its own instead.
                std::error_code error;
                // The error_code form reports a failure without throwing. The path is set either
                // way, and a folder that already exists is no error.
                fs::create_directories(folder, error);
                tag->setPath(folder);
            }
        }
        // Any text entered ends the new state, even a refused or unchanged name. Empty text leaves
        // the tag new.
        tag->setIsNew(false);
    }
    _tagger->save();
    // Loads the new name and folder into the fields. Left as they were, the old texts would differ
    // from the tag and be written back by the next applyTagOptions.
    updateFromSelection();
}

void TagsPrefControll::removeTag()
{
    if (!_tagger)
        return;
    // Collected before clearSelection, after which there would be nothing left to remove.
    const std::vector<RVTag::Ptr> removed = selectedTags();
    completeEditing();
    // This still stores the open fields into _tag through the selection signal, so it has to
    // happen while that tag is in the tagger.
    _tagsTable->clearSelection();
    for (const RVTag::Ptr& tag : removed)
        _tagger->removeTag(tag);
    emit quenloSendEventWithNumberValue("DeleteTags", int64_t(removed.size()));
    _tagger->save();
    // Let go before the reload, so that a selection change during it cannot store fields into a
    // tag just removed.
    setTag(nullptr);
    _model->reload();
    updateFromSelection();
    emit tagsChanged();
}

// ---- Folders ----

void TagsPrefControll::selectFolderAction()
{
    // Without a single edited tag there is no one folder to start from, so the start is left
    // empty.
    const QString start =
        _tag ? QString::fromStdString(RecordPaths::expandTilde(_tag->path().value_or(""))) : QString();
    FileDialogs::shared().chooseFolder(window(), start, [this](std::optional<QString> folder) {
        if (folder)
            openPanelDidEnd(*folder);
    });
}

void TagsPrefControll::openPanelDidEnd(const QString& chosen)
{
    const std::string folder = chosen.toStdString();
    // access returns 0 when writing is allowed. It is asked before anything changes, so a refusal
    // leaves the fields, tags and bookmarks as they were.
    if (::access(folder.c_str(), W_OK) != 0) {
        warn(Localized::text("msgDONTHavePermission"), Localized::textWithArguments("infoDONTHavePermission", {chosen}),
             "OKButton");
        return;
    }
    Platform::UserDefaults& defaults = Platform::UserDefaults::standardUserDefaults();
    Platform::Dictionary bookmarks = defaults.dictionaryForKey(bookmarksKey);
    const bool downloads = TagFolderChoice::sameFolder(folder, FindSystemFolder::downloadsDirectory().string());
    // A folder's bookmark is its path here, kept under that path as the other folder choosers keep it.
    const std::vector<RVTag::Ptr> selected = selectedTags();
    if (selected.size() == 1) {
        // For one tag only the field changes here; the path reaches the tag with the next
        // applyTagOptions, while the bookmark is set on it at once.
        _edPath->setText(chosen);
        if (!downloads && _tag) {
            bookmarks[folder] = bookmarkOf(folder);
            _tag->setBookmark(bookmarkOf(folder));
        }
    } else {
        const std::vector<RVTag::Ptr> tags = _tagger ? _tagger->allTags() : std::vector<RVTag::Ptr>{};
        // If some tag already has the chosen folder as its own, none of the selected tags is
        // moved.
        const bool used = std::any_of(tags.begin(), tags.end(), [&](const RVTag::Ptr& tag) {
            return tag->path() && TagFolderChoice::sameFolder(*tag->path(), folder);
        });
        if (!used) {
            for (const RVTag::Ptr& tag : selected) {
                // A tag at "/a/Films" with "/b" chosen goes to "/b/Films". Only the folder is made
                // and the path changed; no files are moved here.
                const std::string moved = TagFolderChoice::folderInChosen(folder, tag->path().value_or(""));
                std::error_code error;
                fs::create_directories(moved, error);
                tag->setPath(moved);
                if (!downloads) {
                    // The bookmark names the chosen folder and not the tag's folder inside it, so
                    // the moved tags share one entry.
                    bookmarks[folder] = bookmarkOf(folder);
                    tag->setBookmark(bookmarkOf(folder));
                }
            }
            updateFromSelection();
        }
    }
    // The dictionary read above is written back whole, which keeps the entries already in it.
    defaults.removeObjectForKey(bookmarksKey);
    defaults.setObject(std::move(bookmarks), bookmarksKey);
    defaults.synchronize();
}

// ---- The media library ----

void TagsPrefControll::changeItunesIntegrations()
{
    // Connected to clicked, which setCheckState does not emit, so loading a tag into the fields
    // sends no signals from here.
    const bool on = _chkItunesItegrations->checkState() == Qt::Checked;
    for (const RVTag::Ptr& tag : selectedTags()) {
        if (on)
            emit addMusicTag(tag);
        else
            emit removeMusicTag(*tag);
    }
}

bool TagsPrefControll::notiTunesTags(const RVTag::Ptr& tag)
{
    // With no tagger the answer is yes, which keeps the media-library box disabled.
    if (!_tagger)
        return true;
    const std::vector<RVTag::Ptr> plain = _tagger->allNotITunesTags();
    return std::find(plain.begin(), plain.end(), tag) != plain.end();
}

Qt::CheckState TagsPrefControll::iTunesIntegrationState() const
{
    const std::vector<RVTag::Ptr> selected = selectedTags();
    const bool any =
        std::any_of(selected.begin(), selected.end(), [&](const RVTag::Ptr& tag) { return isMusicTag(*tag); });
    // Even when all the selected tags are music tags the box shows the partial state, not a full
    // check.
    return any ? Qt::PartiallyChecked : Qt::Unchecked;
}

bool TagsPrefControll::isMusicTag(const RVTag& tag) const
{
    // If the seam was not supplied, no tag counts as a music tag.
    return _seams.isMusicTag && _seams.isMusicTag(tag);
}

// ---- The rule editor ----

std::optional<Platform::Array> TagsPrefControll::optionsForPredicateEditor(RVPredicateEditor*)
{
    return RVAutoTagHelper::predicateOptionsForTag();
}

void TagsPrefControll::onUpdatePredicateEditor(RVPredicateEditor*)
{
    // The person's own rule takes the refused one's place.
    _ruleRefused = false;
    _lblRuleRefused->hide();
    // Changes the tag at once but does not save; that waits for the next tagger save, at the
    // latest the one in windowWillClose.
    storeRule();
}

void TagsPrefControll::storeRule()
{
    if (!_tag)
        return;
    const std::optional<Platform::Value> rule = _prAutoTagOptions->getPredicate();
    const Platform::Dictionary* shown = rule ? rule->asDictionary() : nullptr;
    // An editor without a predicate, or with one that is not a dictionary, clears the tag's rule.
    // shown points into rule, so the copy is made while rule is alive.
    _tag->setAutoFilter(shown ? std::optional<Platform::Dictionary>(*shown) : std::nullopt);
}

// ---- Helpers ----

std::vector<RVTag::Ptr> TagsPrefControll::selectedTags() const
{
    QModelIndexList rows = _tagsTable->selectionModel()->selectedRows();
    // selectedRows makes no promise about order, so the rows are sorted to give the tags in the
    // order of the list.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<RVTag::Ptr> tags;
    for (const QModelIndex& row : rows)
        if (RVTag::Ptr tag = _model->tagAt(row.row()))
            tags.push_back(std::move(tag));
    return tags;
}

void TagsPrefControll::selectRowAlone(int row)
{
    // Moves the current row together with the selection, so arrow keys go on from here. The
    // selection signal it sets off loads the tag into the fields.
    _tagsTable->selectionModel()->setCurrentIndex(_model->index(row),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}
