/*
 * Shows a small browser window in which the user logs in to a site, and hands the captured
 * credentials to whoever opened it. open keeps the caller's completion and loads the address
 * through goAction; the profile's cookie signals feed _cookies, and the page's load signals drive
 * _capture. The capture's state decides through applyLook which buttons and which page are
 * visible. Saving, cancelling, Escape and closing the window all end in finish, which answers the
 * completion once and blanks the page for the next opening.
 */
#include "UI/Intake/WebLogin/KavoWebView.h"

#include "Platform/Debouncer.h"
#include "UI/Controls/AlertPresenter.h"
#include "UI/Controls/BackgroundViews.h"
#include "UI/Controls/FrameAutosave.h"
#include "UI/Controls/KavoTitleBarView.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/TitleBarButton.h"
#include "UI/Controls/UiLog.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWebEngineCore/QWebEngineCertificateError>
#include <QtWebEngineCore/QWebEngineCookieStore>
#include <QtWebEngineCore/QWebEngineDownloadRequest>
#include <QtWebEngineCore/QWebEngineLoadingInfo>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

namespace {

// Restoring in the constructor and saving in finish must use the same name.
constexpr const char* frameName = "KavoWebWindow";
constexpr QSize defaultSize(900, 640);
constexpr int bottomBarHeight = 44;

} // namespace

// The capture has no timer or widgets of its own here: it delays its calls through the _settle
// debouncer, which it can also cancel, and has applyLook called to bring the window up to date.
KavoWebView::KavoWebView(WebLoginCookies& cookies, QWidget* parent)
    : KavoCustomWindow(parent),
      _cookies(cookies),
      _settle(std::make_unique<Platform::Debouncer>()),
      _capture(cookies,
               {[this](std::chrono::milliseconds delay, std::function<void()> call) {
                    _settle->arm(delay, std::move(call));
                },
                [this] { _settle->cancel(); }},
               [this] { applyLook(); })
{
    setObjectName("KavoWebView");
    resize(defaultSize);
    createTitleBar();
    titleBarView()->btnMinimize()->setEnabled(false);
    titleBarView()->btnZoom()->setEnabled(true);
    titleBarView()->updateButtons();
    setExcludedFromWindowsMenu(true);
    // Needs the title bar made above, which is the parent of the address bar.
    buildUrlView();

    // No storage name: off the record, nothing of the pages is kept on disk.
    _profile = std::make_unique<QWebEngineProfile>();
    _profile->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    // Connected before the page exists, so the cookies of its first load are reported too.
    QWebEngineCookieStore* store = _profile->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this,
            [this](const QNetworkCookie& cookie) { _cookies.cookieAdded(cookie); });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this,
            [this](const QNetworkCookie& cookie) { _cookies.cookieRemoved(cookie); });
    // A response that turns into a download is logged by its type and cancelled, so nothing is
    // saved from this window.
    connect(_profile.get(), &QWebEngineProfile::downloadRequested, this, [](QWebEngineDownloadRequest* download) {
        qCWarning(kavoUi).noquote() << QStringLiteral("WebView::ignore download - %1").arg(download->mimeType());
        download->cancel();
    });

    auto* content = new KavoMainView(this);
    auto* layout = new QVBoxLayout(this);
    // The top margin keeps the content below the title bar, which is not part of this layout.
    layout->setContentsMargins(0, titleBarView()->height(), 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _body = new QStackedWidget(content);
    // Built without a parent; adding it to the stack gives it one. The same holds for the bottom
    // bar and its layout.
    _helpView = buildHelpView();
    _body->addWidget(_helpView);
    _webView = new QWebEngineView(_body);
    _webView->setObjectName("webView");
    // The page has to be created on the private profile, or its cookies would go to another store
    // than the one connected above.
    _webView->setPage(new QWebEnginePage(_profile.get(), _webView));
    _body->addWidget(_webView);
    column->addWidget(_body, 1);
    column->addWidget(buildBottomBar());
    // Takes the page from the view, so it must follow setPage.
    connectPage();

    // With no saved frame to restore, the window is centred on the available part of its screen.
    if (!FrameAutosave::restoreFrame(this, frameName)) {
        if (QScreen* screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
    }
    repositionTitleBar();
    layoutUrlView();
    applyLook();
}

// The members, _profile among them, are destroyed before the QWidget base deletes the child
// widgets. Left to the base, the view and its page would outlive the profile, so the view is
// deleted here by hand.
KavoWebView::~KavoWebView()
{
    _capture.detach();
    // The page goes before its profile.
    delete _webView;
    _webView = nullptr;
}

void KavoWebView::buildUrlView()
{
    _urlView = new KavoUrlAndSearchView(titleBarView());
    _urlView->setObjectName("urlView");
    auto* row = new QHBoxLayout(_urlView);
    row->setContentsMargins(8, 0, 2, 0);
    row->setSpacing(2);
    _urlField = new QLineEdit(_urlView);
    _urlField->setObjectName("urlField");
    _urlField->setFrame(false);
    _urlField->setPlaceholderText(Localized::text("placeHolderUrlBrowser"));
    connect(_urlField, &QLineEdit::returnPressed, this, &KavoWebView::goAction);
    _btnGo = new QToolButton(_urlView);
    _btnGo->setObjectName("btnGo");
    _btnGo->setAutoRaise(true);
    _btnGo->setText(Localized::text("btnGoBrowser"));
    connect(_btnGo, &QToolButton::clicked, this, &KavoWebView::goAction);
    row->addWidget(_urlField, 1);
    row->addWidget(_btnGo);
    _urlView->show();
}

QWidget* KavoWebView::buildHelpView()
{
    auto* help = new QWidget;
    help->setObjectName("helpView");
    auto* column = new QVBoxLayout(help);
    column->setContentsMargins(40, 30, 40, 30);
    column->setSpacing(6);
    const char* steps[][2] = {{"lblWebViewStep1", "lblWebViewDescStep1"},
                              {"lblWebViewStep2", "lblWebViewDescStep2"},
                              {"lblWebViewStep3", "lblWebViewDescStep3"}};
    for (const auto& [step, description] : steps) {
        auto* title = new QLabel(Localized::text(step), help);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        auto* text = new QLabel(Localized::text(description), help);
        text->setWordWrap(true);
        column->addWidget(title);
        column->addWidget(text);
        column->addSpacing(12);
    }
    column->addStretch(1);
    return help;
}

QWidget* KavoWebView::buildBottomBar()
{
    auto* bar = new QWidget;
    bar->setFixedHeight(bottomBarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    _progress = new QProgressBar(bar);
    _progress->setObjectName("progress");
    _progress->setTextVisible(false);
    _progress->setFixedWidth(160);
    _btnCancel = new QPushButton(Localized::text("CancelButton"), bar);
    _btnCancel->setObjectName("btnCancel");
    connect(_btnCancel, &QPushButton::clicked, this, &KavoWebView::cancelAction);
    _btnComplete = new QPushButton(Localized::text("btnSaveCookie"), bar);
    _btnComplete->setObjectName("btnComplete");
    _btnComplete->setDefault(true);
    connect(_btnComplete, &QPushButton::clicked, this, &KavoWebView::doneAction);
    row->addWidget(_progress);
    row->addStretch(1);
    row->addWidget(_btnCancel);
    row->addWidget(_btnComplete);
    return bar;
}

void KavoWebView::connectPage()
{
    QWebEnginePage* page = _webView->page();
    // The error is taken by value because rejecting it changes the object, which the signal passes
    // as const. A site whose certificate fails is therefore not loaded, and the user is offered no
    // exception.
    connect(page, &QWebEnginePage::certificateError, this, [](QWebEngineCertificateError error) {
        qCWarning(kavoUi).noquote() << QStringLiteral("Certificate refused: %1").arg(error.description());
        error.rejectCertificate();
    });
    // The address changes when a navigation is committed, which lies between the start and the end
    // of a load.
    connect(page, &QWebEnginePage::urlChanged, this, [this] { _capture.loadCommitted(); });
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            _capture.loadStarted();
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            _capture.loadFinished();
            break;
        // A load that was stopped counts as failed, whether the user or the page ended it.
        case QWebEngineLoadingInfo::LoadStoppedStatus:
        case QWebEngineLoadingInfo::LoadFailedStatus:
            qCWarning(kavoUi).noquote() << QStringLiteral("WebView::load failed - %1").arg(info.errorString());
            _capture.loadFailed();
            break;
        }
    });
}

void KavoWebView::open(const QString& address, Completion completion)
{
    // A caller still waiting from an earlier opening is told that nothing came of it before its
    // completion is replaced. The member is emptied before the call, so the same completion cannot
    // run twice.
    if (_completion)
        std::exchange(_completion, nullptr)(std::nullopt);
    _completion = std::move(completion);
    // Modality has no effect on a window already visible, so it is set before showing.
    setWindowModality(Qt::ApplicationModal);
    makeKeyAndOrderFront();
    // Without an address nothing is loaded, and the user types one.
    if (!address.isEmpty()) {
        _urlField->setText(address);
        goAction();
    }
}

void KavoWebView::goAction()
{
    // The capture turns the typed text into the address to load; when it returns none, the field
    // and the current page stay as they are.
    const std::optional<QUrl> url = _capture.open(_urlField->text());
    if (!url)
        return;
    // The field then shows the address actually loaded, in encoded form. doneAction reads the
    // field again when saving.
    _urlField->setText(url->toString(QUrl::FullyEncoded));
    _webView->load(*url);
}

void KavoWebView::doneAction()
{
    const std::optional<WebLoginCredentials> result = _capture.credentials(_urlField->text());
    // The window stays open and the completion stays pending, so the user can go on with the login
    // and try again.
    if (!result) {
        // Saving nothing would store an empty login or overwrite a working one.
        AlertRequest request;
        request.messageText = Localized::text("lblNoCookiesCaptured");
        request.informativeText = Localized::text("lblNoCookiesCapturedInfo");
        AlertPresenter::shared().beginSheet(this, request, [](AlertAnswer) {});
        return;
    }
    finish(result);
}

void KavoWebView::cancelAction()
{
    finish(std::nullopt);
}

void KavoWebView::finish(std::optional<WebLoginCredentials> result)
{
    _webView->stop();
    _capture.detach();
    // Taken out of the member first, so a second finish, for example from closing the window
    // later, finds none and the caller is answered only once.
    Completion completion = std::exchange(_completion, nullptr);
    // A close event arrives while the window is still visible, so the frame is saved on that path
    // too. A window already hidden has nothing new to save.
    if (isVisible()) {
        FrameAutosave::saveFrame(this, frameName);
        hide();
    }
    // The next opening starts from a blank page, not from this site's.
    _webView->load(QUrl(QStringLiteral("about:blank")));
    // Called last: a caller that opens the window again from here would otherwise have its new
    // page replaced by the blank one.
    if (completion)
        completion(std::move(result));
}

void KavoWebView::closeEvent(QCloseEvent* event)
{
    // The base class may refuse the close; only an accepted one counts as cancelling.
    KavoCustomWindow::closeEvent(event);
    if (event->isAccepted())
        finish(std::nullopt);
}

void KavoWebView::resizeEvent(QResizeEvent* event)
{
    KavoCustomWindow::resizeEvent(event);
    layoutUrlView();
}

void KavoWebView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancelAction();
        return;
    }
    KavoCustomWindow::keyPressEvent(event);
}

void KavoWebView::layoutUrlView()
{
    if (!_urlView)
        return;
    // The bar spans all but 1/3.5 of the window's width, centred.
    const int windowWidth = width();
    // For a width of 900 the division gives about 257.1, so the bar is 642 wide and starts at 129,
    // which leaves 129 on the right as well.
    const int barWidth = int(windowWidth - windowWidth / 3.5);
    const int x = int(int(windowWidth * 0.5) - barWidth * 0.5);
    _urlView->setGeometry(x, 6, barWidth, 24);
}

void KavoWebView::applyLook()
{
    // The constructor makes this button after the other widgets used below, so once it exists they
    // all do, and an earlier call does nothing.
    if (!_btnComplete)
        return;
    const WebLoginCapture::Look& look = _capture.look();
    _btnComplete->setEnabled(look.saveEnabled);
    _btnGo->setVisible(look.openShown);
    _progress->setVisible(look.progressShown);
    // Busy without a known end while shown.
    _progress->setRange(0, look.progressShown ? 0 : 1);
    // Only the visible page of the stack changes; the web view and its page live on behind the
    // help.
    _body->setCurrentWidget(look.helpShown ? _helpView : static_cast<QWidget*>(_webView));
}
