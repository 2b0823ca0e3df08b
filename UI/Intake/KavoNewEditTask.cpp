/*
 * Builds the dialog for a new or edited download out of helper parts for address, options, folder,
 * tags, credentials and layout, connects them, and passes many actions straight to the part
 * concerned. _filling holds references to the other parts and puts data into the fields, so it is
 * made last. The tagger has to be set before initPassManager, which hands on the stored pointer.
 * showNewTaskWindow sets the title and place and links the main window; closing drops the
 * credentials, saves the frame and clears the fields, so the same window can be opened again.
 */
#include "UI/Intake/KavoNewEditTask.h"

#include "Platform/UserDefaults.h"
#include "UI/Controls/BackgroundViews.h"
#include "UI/Controls/FrameAutosave.h"
#include "UI/Controls/KavoTextViewController.h"
#include "UI/Controls/KavoTitleBarView.h"
#include "UI/Controls/LinkControls.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/RVTokenField.h"
#include "UI/Controls/ReturnKey.h"
#include "UI/Controls/TagDragData.h"
#include "UI/Controls/TextFields.h"
#include "UI/Controls/TitleBarButton.h"
#include "UI/Intake/KavoPassMngrWindow.h"
#include "UI/Intake/NewTaskDefaultsForm.h"
#include "UI/Intake/NewTaskHeights.h"

#include <QtCore/QMimeData>
#include <QtGui/QCloseEvent>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtGui/QShortcut>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr int windowWidth = 520;
constexpr int urlFieldHeight = 28;

// A dropped torrent or partial-download package is not an address to download.
bool isTorentFile(const QMimeData& data)
{
    for (const QUrl& url : data.urls()) {
        // Only local files are tested, so a web address ending in ".torrent" can still be dropped
        // as a download. One matching file among several is enough to refuse the whole drop.
        if (!url.toString().startsWith(QLatin1String("file:")))
            continue;
        if (url.path().endsWith(QLatin1String(".torrent")) || url.toString().endsWith(QLatin1String(".kavo")))
            return true;
    }
    return false;
}

QLabel* label(const char* key)
{
    return new QLabel(Localized::text(key));
}

} // namespace

// The title bar comes first because buildControls sets its title and hands it to NewTaskFilling.
// It is repositioned at the end, once the window has its starting size.
KavoNewEditTask::KavoNewEditTask(Seams seams) : _seams(std::move(seams))
{
    setObjectName(FrameAutosave::KavoNewTaskWindow);
    createTitleBar();
    titleBarView()->btnZoom()->setEnabled(false);
    titleBarView()->btnMinimize()->setEnabled(false);
    titleBarView()->updateButtons();
    setAcceptDrops(true);
    buildControls();
    resize(windowWidth, NewTaskHeights::atLoad);
    repositionTitleBar();
}

KavoNewEditTask::~KavoNewEditTask() = default;

KavoPassMngrWindow* KavoNewEditTask::passMngrWindow() const
{
    return _credentials->passMngrWindow();
}

// Creation order matters here: NewTaskLayout takes a reference to the credential box, and
// NewTaskFilling takes references to the parts, the title bar and the OK button, so each must
// exist before it is passed on.
void KavoNewEditTask::buildControls()
{
    auto* outer = new QVBoxLayout(this);
    // Keeps the layout from imposing its own minimum size, leaving the window's height to the code
    // that resizes it.
    outer->setSizeConstraint(QLayout::SetNoConstraint);
    outer->setContentsMargins(0, defaultTitleBarHeight, 0, 0);
    auto* background = new KavoMainView;
    outer->addWidget(background);
    auto* content = new QVBoxLayout(background);
    content->setContentsMargins(16, 8, 16, 12);
    content->setSpacing(6);

    titleBarView()->setTitleValue(Localized::text("lblNewTaskCaption"));
    _address = new NewTaskAddressFields(background, this);
    // Ending entry in the address fields takes the same path as pressing OK.
    connect(_address, &NewTaskAddressFields::ended, this, &KavoNewEditTask::done);
    urlController()->setIsWhiteBG(true);
    urlController()->view()->setFixedHeight(urlFieldHeight);
    content->addWidget(urlController()->view());

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    _options = new NewTaskOptionsFields(this);
    form->addRow(_options->refererLabel(), _options->refererField());
    form->addRow(_address->renameLabel(), _address->renameField());
    form->addRow(label("lblNewTaskName"), _address->nameField());
    _folders = new NewTaskFolderChoice(this);
    form->addRow(label("lblTPath"), _folders->list());
    _tags = new NewTaskTagField(this);
    form->addRow(label("lblNewTaskStartTags"), _tags->field());

    auto* threadsRow = new QHBoxLayout;
    threadsRow->addWidget(_options->threadsList());
    threadsRow->addWidget(label("lblNewTaskThreads2"));
    threadsRow->addSpacing(16);
    threadsRow->addWidget(label("lblNewTaskStartType"));
    threadsRow->addWidget(_options->startTypeList(), 1);
    form->addRow(label("lblNewTaskThreads1"), threadsRow);
    form->addRow(label("lblNewTaskDescription"), _options->descrField());
    content->addLayout(form);

    auto* authRow = new QHBoxLayout;
    NewTaskCredentialBox::Seams credentials;
    credentials.keyring = _seams.keyring;
    credentials.credentials = _seams.credentials;
    credentials.capture = _seams.capture;
    _credentials = new NewTaskCredentialBox(std::move(credentials), *this, this);
    _layout = new NewTaskLayout(*this, *_credentials, this);
    connect(_credentials, &NewTaskCredentialBox::boxChanged, this, &KavoNewEditTask::authChecked);
    connect(_credentials, &NewTaskCredentialBox::sendAddPassEvent, this, &KavoNewEditTask::sendAddPassEvent);
    authRow->addWidget(_credentials->autorizeBox());
    authRow->addStretch(1);
    authRow->addWidget(_credentials->selCookieButton());
    content->addLayout(authRow);
    content->addWidget(_credentials->authList());
    // Takes up spare height, so the rows above stay together and the buttons stay at the bottom.
    content->addStretch(1);

    auto* buttons = new QHBoxLayout;
    _btnDefaults = new RVButtonTextField(Localized::text("btnNewTaskSetAsDefaults"));
    // A link, not a label: underlined, with the hand over it.
    QFont linkFont = _btnDefaults->font();
    linkFont.setUnderline(true);
    _btnDefaults->setFont(linkFont);
    _btnDefaults->setCursor(Qt::PointingHandCursor);
    connect(_btnDefaults, &RVButtonTextField::buttonTextAction, this, &KavoNewEditTask::makeDefaultAction);
    _cancel = new QPushButton(Localized::text("CancelButton"));
    connect(_cancel, &QPushButton::clicked, this, &KavoNewEditTask::cancel);
    _done = new QPushButton(Localized::text("OKButton"));
    _done->setDefault(true);
    connect(_done, &QPushButton::clicked, this, &KavoNewEditTask::done);
    buttons->addWidget(_btnDefaults);
    buttons->addStretch(1);
    buttons->addWidget(_cancel);
    buttons->addWidget(_done);
    content->addLayout(buttons);
    _credentials->showControls(false);

    _filling = new NewTaskFilling(
        {*_address, *_options, *_folders, *_tags, *_credentials, *_layout, *titleBarView(), *_done}, this);
    connect(_address, &NewTaskAddressFields::addressTyped, _filling, &NewTaskFilling::followAddress);
    connect(_address, &NewTaskAddressFields::typed, _filling, &NewTaskFilling::showProposedName);
    connect(_filling, &NewTaskFilling::listFilled, this, &KavoNewEditTask::showController);
    // A refusal may come before the dialog is shown; closeWindow then only clears the fields.
    connect(_filling, &NewTaskFilling::editRefused, this, &KavoNewEditTask::closeWindow);
    // Escape is Cancel, while the dialog is the active window (a picker over it keeps its own Escape).
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &KavoNewEditTask::cancel);
}

void KavoNewEditTask::setTagger(KavoTagger* tagger)
{
    // Kept for initPassManager, which reads it when called; a tagger set after that does not reach
    // the credential box from here.
    _tagger = tagger;
    _folders->setTagger(tagger);
    _tags->setTagger(tagger);
}

void KavoNewEditTask::initPassManager()
{
    _credentials->initPassManager(_tagger);
}

void KavoNewEditTask::initUIElements()
{
    // The folder menu and the empty address field are prepared on the first call only. Start type
    // 1, two threads and the tags are set again on each call.
    if (!_uiReady) {
        _uiReady = true;
        _folders->buildFoldersMenu();
        urlController()->setCapt(Localized::text("placeHolderNewTask"));
        urlController()->setText({});
        urlController()->setEnabled(true);
    }
    _options->setStartType(1);
    _options->setThreadsCountNumber(2);
    _tags->reloadTags();
}

void KavoNewEditTask::editTask(const RVTask::Ptr& task)
{
    // An edit's address is checked again only once it is applied.
    if (task)
        _validateURL = false;
    _filling->editTask(task);
}

// ---- Showing and closing ----

void KavoNewEditTask::showNewTaskWindow(const std::string& titleKey)
{
    _isOpenNewTaskWindow = true;
    const QString title = Localized::text(QString::fromStdString(titleKey));
    setWindowTitle(title);
    titleBarView()->setTitleValue(title);
    // The saved frame gives the place; the height is the layout's of this opening.
    const int height = this->height();
    // A saved frame at (100, 80) sized 520 by 400, with a present height of 360, gives a window at
    // (100, 80), 520 wide and 360 high: setHeight moves only the bottom edge.
    if (FrameAutosave::restoreFrame(this, FrameAutosave::KavoNewTaskWindow)) {
        QRect frame = geometry();
        frame.setHeight(height);
        setGeometry(frame);
    } else {
        // With no saved frame the window is centred in the part of the screen free of panels and
        // docks, and keeps its size. With no screen known it stays where it is.
        if (QScreen* screen = this->screen()) {
            QRect frame = geometry();
            frame.moveCenter(screen->availableGeometry().center());
            setGeometry(frame);
        }
    }
    showController();
    // Both the callback and the window it returns may be missing; the dialog then opens on its
    // own. Otherwise the two are linked in both directions.
    if (KavoCustomWindow* main = _seams.mainWindow ? _seams.mainWindow() : nullptr) {
        main->setModalWnd(this);
        setMainWnd(main);
    }
    setFocus();
    makeKeyAndOrderFront();
}

// Also runs when _filling reports a filled list, so the window comes forward then without its
// title or place being set again.
void KavoNewEditTask::showController()
{
    _isOpenNewTaskWindow = true;
    _layout->setNeedAnimation(true);
    makeKeyAndOrderFront();
}

void KavoNewEditTask::bringNewTaskWindowToFront()
{
    if (isVisible())
        makeKeyAndOrderFront();
}

// Hides QWidget::setFocus, so focus given through this class lands in the address field and not on
// the window itself.
void KavoNewEditTask::setFocus()
{
    urlController()->setFocus();
}

void KavoNewEditTask::closeEvent(QCloseEvent* event)
{
    // The picker is a modal child: the dialog stays until it is done.
    if (modalWnd()) {
        // Refused before anything is dropped or cleared, so the dialog keeps its contents behind
        // the picker.
        event->ignore();
        return;
    }
    // Read before the base class handles the event, so that the signal below is sent only when a
    // visible dialog closes.
    const bool wasVisible = isVisible();
    _isOpenNewTaskWindow = false;
    _credentials->dropCredentials();
    FrameAutosave::saveFrame(this, FrameAutosave::KavoNewTaskWindow);
    _filling->clearFields();
    KavoCustomWindow::closeEvent(event);
    if (wasVisible)
        emit closeNewTaskWindow();
}

void KavoNewEditTask::closeWindow()
{
    _isOpenNewTaskWindow = false;
    // close() clears the fields through closeEvent. A hidden window has nothing to close, so they
    // are cleared directly and the next opening does not find old values.
    if (isVisible())
        close();
    else
        _filling->clearFields();
}

// ---- Actions ----

void KavoNewEditTask::keyPressEvent(QKeyEvent* event)
{
    // Return is OK from any field that leaves it to the window, as OK's look promises. While OK waits (a list's
    // tags still gathering), Return waits with it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return ReturnKey::press(*this, *_done);
    KavoCustomWindow::keyPressEvent(event);
}

void KavoNewEditTask::authChecked()
{
    _layout->resizeFrame();
}

void KavoNewEditTask::selectCookieAction()
{
    _credentials->selectCookieAction();
}

void KavoNewEditTask::addFolderAction()
{
    _folders->addFolderAction();
}

void KavoNewEditTask::makeDefaultAction()
{
    // Stores what the fields hold now as defaults; it neither starts the task nor closes the
    // dialog.
    NewTaskDefaultsForm::Values values;
    for (const QString& name : getTags())
        values.tags.push_back(name.toStdString());
    values.threadsCount = getThreadCount();
    values.authChecked = _credentials->getUseAuthorization();
    values.startType = startType();
    values.folder = _folders->chosenFolder().value_or("");
    values.credentialKeys = _credentials->defaultsKeys();
    NewTaskDefaultsForm::store(Platform::UserDefaults::standardUserDefaults(), values);
}

// ---- Fields ----

std::string KavoNewEditTask::getUrl() const
{
    return _address->getUrl();
}

QStringList KavoNewEditTask::getTags() const
{
    return _tags->getTags();
}

void KavoNewEditTask::resetTags()
{
    _tags->resetTags();
}

void KavoNewEditTask::reloadTags()
{
    _tags->reloadTags();
}

// ---- Drops ----

void KavoNewEditTask::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    const bool offered = data->hasFormat(TagDragData::tagMimeType) || data->hasUrls() || data->hasText();
    // A local torrent or package also counts as a URL, so this test has to override the offer.
    if (!offered || isTorentFile(*data)) {
        event->ignore();
        return;
    }
    activateWindow();
    raise();
    event->acceptProposedAction();
}

void KavoNewEditTask::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (isTorentFile(*data)) {
        event->ignore();
        return;
    }
    // Tags are tested before URLs and text, so a tag drag that also carries text goes to the tag
    // field and not to the address. A drop that dropTags turns down is ignored, not tried as text.
    if (data->hasFormat(TagDragData::tagMimeType)) {
        if (_tags->dropTags(data->data(TagDragData::tagMimeType))) {
            event->acceptProposedAction();
            return;
        }
        event->ignore();
        return;
    }
    if (data->hasUrls() || data->hasText()) {
        // Left to the text field under the drop.
        event->acceptProposedAction();
        return;
    }
    event->ignore();
}
