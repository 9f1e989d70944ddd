#include "screens/document_viewers/document_viewer_screen.h"

#include "core/links/desktop_links.h"
#include "core/text/inline_links.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/documents/document_file_error.h"
#include "models/documents/document_viewer_kinds.h"
#include "providers/documents/document_actions.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/document_realtime.h"
#include "providers/auth/signed_in_user.h"
#include "providers/documents/imported_file_loader.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/documents/document_page_views.h"
#include "screens/documents/document_discussion.h"
#include "screens/document_viewers/document_history_frame.h"
#include "screens/documents/document_trash.h"
#include "screens/document_viewers/document_viewer_support.h"
#include "screens/documents/pdf_document_pane.h"
#include "screens/qa_evidence/qa_evidence_gallery.h"
#include "providers/documents/document_reads.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/documents/document_viewer_card.h"
#include "widgets/documents/pdf_document_view.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/app_menu_item.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/web/untrusted_web_view.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcDocumentViewer, "tolvik.documents.viewer")

constexpr char32_t kViewerAlertIcon = 0xE077;    // alert-circle
constexpr char32_t kViewerExternalIcon = 0xE0B9; // external-link
constexpr char32_t kViewerRefreshIcon = 0xE145;  // refresh-cw
constexpr char32_t kViewerOfflineIcon = 0xE1AF;  // wifi-off
constexpr char32_t kViewerDiscussIcon = 0xE116;  // message-circle
constexpr char32_t kViewerMoreIcon = 0xE0B6;     // ellipsis
constexpr char32_t kViewerGlobeIcon = 0xE0E8;    // globe

const QString kViewerOpenSystem = QStringLiteral("Open with System App");
const QString kViewerOpenBrowser = QStringLiteral("Open in Browser");

char32_t kindGlyph(DocumentKindIcon icon)
{
    switch (icon) {
    case DocumentKindIcon::link: return 0xE102;
    case DocumentKindIcon::document: return 0xE0CC;
    case DocumentKindIcon::pdf: return 0xE0CC;
    case DocumentKindIcon::spreadsheet: return 0xE326;
    case DocumentKindIcon::presentation: return 0xE4AE;
    case DocumentKindIcon::text: return 0xE0CC;
    case DocumentKindIcon::image: return 0xE0F6;
    case DocumentKindIcon::file: return 0xE0C0;
    }
    return 0xE0C0;
}

// The surface at 80 % with a spinner and its line, over the web view while it loads.
class ViewerVeil final : public QWidget
{
public:
    explicit ViewerVeil(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("documentViewerLoading"));
        auto* layout = new QVBoxLayout(this);
        layout->addStretch(1);
        auto* spinner = new AppSpinner(AppSpinnerSize::lg, this);
        layout->addWidget(spinner, 0, Qt::AlignHCenter);
        layout->addSpacing(16);
        _text = new QLabel(this);
        _text->setAlignment(Qt::AlignHCenter);
        layout->addWidget(_text);
        layout->addStretch(1);
    }
    void setText(const QString& text) { _text->setText(text); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), withOpacity(currentTokens().color(ColorRole::Surface), 0.8));
    }

private:
    QLabel* _text;
};

} // namespace

DocumentViewerScreen::DocumentViewerScreen(StateContainer& state, Document document, std::function<void()> close,
                                           QWidget* parent)
    : QWidget(parent), _state(state), _document(std::move(document)), _close(std::move(close))
{
    setObjectName(QStringLiteral("documentViewerScreen"));
    setFocusPolicy(Qt::StrongFocus);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    if (_document.type == DocumentType::imported) {
        const QString id = _document.id;
        _changes = onWindowDocumentChanged(state, this, [this, id](const DocumentChangedEvent& event) {
            if (event.documentId == id && !event.isDeleted())
                spawn(reload(false), "document viewer realtime reload");
        });
    }
    _connectivity = listen(state.read(connectivityProvider), this, [this](bool) {
        if (_body && !viewerOpensInDocumentEditor(_document))
            rebuildContent();
    });
    buildBody();
    setFocus(Qt::OtherFocusReason);
}

DocumentViewerScreen::~DocumentViewerScreen()
{
    _alive.invalidate();
    if (_bodyAlive)
        _bodyAlive->invalidate();
}

UntrustedWebView* DocumentViewerScreen::webView() const
{
    return _webView.data();
}

bool DocumentViewerScreen::online() const
{
    return _state.read(connectivityProvider).state();
}

void DocumentViewerScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (_close)
            _close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DocumentViewerScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}

void DocumentViewerScreen::buildBody()
{
    // A fresh body: a new loader, web view and flags, as for a first open.
    if (_bodyAlive)
        _bodyAlive->invalidate();
    _bodyAlive = std::make_shared<AliveToken>();
    if (_body) {
        _column->removeWidget(_body);
        _body->deleteLater();
    }
    _webView = nullptr;
    _webFrame = nullptr;
    _overlay = nullptr;
    _floating = nullptr;
    _pdf = nullptr;
    _page = nullptr;
    _frame = nullptr;
    _card = nullptr;
    _pageLoading = true;
    _failed = false;
    _errorText.reset();
    _loadingFileContent = false;
    _office = false;
    _openingDiscussion = false;
    _webMade = false;

    ImportedFileHost host;
    host.document = [this]() -> std::optional<Document> { return _document; };
    host.shown = [alive = _bodyAlive->guard()] { return static_cast<bool>(alive); };
    host.resetLoad = [this](bool failed) { resetLoad(failed); };
    host.initializeWebView = [this](const QString& url) { initializeWebView(url); };
    _loader = std::make_unique<ImportedFileLoader>(_state, std::move(host));

    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("documentViewerBody"));
    _body = body;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _column->addWidget(body);

    if (viewerOpensInDocumentEditor(_document)) {
        DocumentPageRequest page;
        page.document = _document;
        page.live = true;
        page.onClose = _close;
        _page = makeDocumentPage(_state, std::move(page), body);
        if (_page)
            column->addWidget(_page);
        _shown = Shown::editor;
        return;
    }
    column->addWidget(buildTitleBar());
    auto* area = new QWidget;
    _viewerArea = area;
    _stack = new QStackedLayout(area);
    _stack->setContentsMargins(0, 0, 0, 0);
    QWidget* inner = area;
    if (_document.hasQaEvidence()) {
        auto* withGallery = new QWidget;
        auto* stackColumn = new QVBoxLayout(withGallery);
        stackColumn->setContentsMargins(0, 0, 0, 0);
        stackColumn->addWidget(area, 1);
        stackColumn->addWidget(new QaEvidenceGallery(_state, _document.id, QMargins(16, 8, 16, 16), true, withGallery));
        inner = withGallery;
    }
    _frame = new DocumentHistoryFrame(
        _state, _document.id, inner, [this] { setHistoryOpen(false); },
        [this] { spawn(reload(true), "document viewer reload after restore"); }, body);
    column->addWidget(_frame, 1);
    startBody();
    rebuildContent();
}

void DocumentViewerScreen::setHistoryOpen(bool open)
{
    _historyOpen = open && _document.type == DocumentType::imported;
    if (_frame)
        _frame->setOpen(_historyOpen);
}

QWidget* DocumentViewerScreen::buildTitleBar()
{
    const AppTokens& tokens = currentTokens();
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("documentViewerTitleBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(4);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = new QLabel(_document.title, bar);
    title->setObjectName(QStringLiteral("documentViewerTitle"));
    title->setTextFormat(Qt::PlainText);
    const auto titleFont = [] { return AppleTypography::role(AppleTypography::semibold(), 17).toFont(); };
    title->setFont(titleFont());
    onThemeChange(title, [title, titleFont] { title->setFont(titleFont()); });
    titles->addWidget(title);
    if (_document.category && !_document.category->isEmpty()) {
        auto* category = new QLabel(*_document.category, bar);
        category->setObjectName(QStringLiteral("documentViewerCategory"));
        category->setTextFormat(Qt::PlainText);
        const auto categoryFont = [] { return AppleTypography::role(AppleTypography::regular(), 14).toFont(); };
        category->setFont(categoryFont());
        onThemeChange(category, [category, categoryFont] { category->setFont(categoryFont()); });
        QPalette palette = category->palette();
        palette.setColor(QPalette::WindowText, tokens.color(ColorRole::TextSecondary));
        category->setPalette(palette);
        titles->addWidget(category);
    }
    row->addLayout(titles, 1);

    auto* discussion = new AppIconButton(kViewerDiscussIcon, QStringLiteral("Discussion"), bar);
    discussion->setObjectName(QStringLiteral("documentViewerDiscussion"));
    connect(discussion, &AppInteraction::tapped, this, [this] {
        if (!_openingDiscussion)
            spawn(openDiscussion(), "document viewer discussion");
    });
    _discussionButton = discussion;
    row->addWidget(discussion);
    if (_document.type == DocumentType::linked) {
        auto* browser = new AppIconButton(kViewerGlobeIcon, kViewerOpenBrowser, bar);
        browser->setObjectName(QStringLiteral("documentViewerOpenBrowser"));
        connect(browser, &AppInteraction::tapped, this, [this] { openInBrowser(); });
        row->addWidget(browser);
    }
    if (_document.type == DocumentType::imported) {
        auto* system = new AppIconButton(kViewerExternalIcon, kViewerOpenSystem, bar);
        system->setObjectName(QStringLiteral("documentViewerOpenSystem"));
        connect(system, &AppInteraction::tapped, this, [this] { spawn(openWithSystemApp(), "document viewer system app"); });
        row->addWidget(system);
    }
    QPointer<DocumentViewerScreen> self(this);
    auto* menu = new AnchoredMenu(
        [](AnchoredMenuController& controller) -> QWidget* {
            auto* trigger = new AppIconButton(kViewerMoreIcon, QStringLiteral("More"));
            trigger->setObjectName(QStringLiteral("documentViewerMenu"));
            QObject::connect(trigger, &AppInteraction::tapped, trigger, [&controller] { controller.toggle(); });
            return trigger;
        },
        [self](AnchoredMenuController& controller) -> QList<QWidget*> {
            QList<QWidget*> rows;
            if (!self)
                return rows;
            for (const auto& [value, label] : self->menuEntries()) {
                auto* item = new AppMenuItem(label, kViewerMoreIcon);
                item->setObjectName(QStringLiteral("documentViewerMenu_") + value);
                const QString chosen = value;
                QObject::connect(item, &AppInteraction::tapped, item, [self, chosen, &controller] {
                    controller.close();
                    if (self)
                        spawn(self->handleMenuAction(chosen), "document viewer menu");
                });
                rows << item;
            }
            return rows;
        },
        AnchoredMenuOptions{MenuSide::bottom, MenuAlign::end, 220}, bar);
    row->addWidget(menu);
    return bar;
}

QList<std::pair<QString, QString>> DocumentViewerScreen::menuEntries() const
{
    QList<std::pair<QString, QString>> entries;
    // The signed-in account's user; none while signed out.
    const std::optional<QString> userId = sessionUserId(_state);
    const QString owner = _document.userId && !_document.userId->isEmpty() ? *_document.userId : _document.createdBy;
    if (userId && owner != *userId)
        entries.append({QStringLiteral("save_to_library"), QStringLiteral("Save to my Library")});
    entries.append({QStringLiteral("pin"), _document.isPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin")});
    entries.append({QStringLiteral("download"), QStringLiteral("Download")});
    if (_document.type == DocumentType::imported)
        entries.append({QStringLiteral("history"), QStringLiteral("Version history")});
    entries.append({QStringLiteral("delete"), QStringLiteral("Delete")});
    return entries;
}

QCoro::Task<void> DocumentViewerScreen::handleMenuAction(QString value)
{
    if (value == QLatin1String("save_to_library"))
        co_await saveToLibrary();
    else if (value == QLatin1String("pin"))
        co_await togglePin();
    else if (value == QLatin1String("download"))
        co_await downloadImportedFile(_state, this, _document);
    else if (value == QLatin1String("history"))
        setHistoryOpen(true);
    else if (value == QLatin1String("delete"))
        co_await deleteDocument();
}

void DocumentViewerScreen::startBody()
{
    const AliveGuard body = _bodyAlive->guard();
    QTimer::singleShot(0, this, [this, body] {
        if (body)
            spawn(_state.read(documentActionsProvider).updateLastAccessed(_document.id), "document viewer last accessed");
    });
    if (_document.type == DocumentType::linked) {
        if (_document.externalUrl && !_document.externalUrl->isEmpty())
            initializeWebView(*_document.externalUrl);
        return;
    }
    if (_document.type == DocumentType::imported && _document.fileUrl && !_document.fileUrl->isEmpty()) {
        if (isOfficeExtension(_document.fileExtension())) {
            // Shown as a card: the file's address goes to no outside viewer.
            _office = true;
            return;
        }
        resolveAndLoad();
    }
}

void DocumentViewerScreen::resolveAndLoad()
{
    if (!online()) {
        resetLoad(true);
        return;
    }
    spawn(_loader->resolveAndLoadImportedFile(), "document viewer file load");
}

void DocumentViewerScreen::resetLoad(bool failed)
{
    if (_webView)
        _webView->deleteLater();
    _webView = nullptr;
    _webMade = false;
    _pageLoading = !failed;
    _loadingFileContent = false;
    _failed = failed;
    _errorText.reset();
    rebuildContent();
}

void DocumentViewerScreen::initializeWebView(const QString& url)
{
    if (!isHttpUrl(url))
        return;
    const QString extension = _document.fileExtension();
    if (_document.type == DocumentType::imported && !isPreviewableExtension(extension)) {
        _webMade = true; // nothing to show in-app: the file card
        _pageLoading = false;
        rebuildContent();
        return;
    }
    if (isCodeViewExtension(extension)) {
        spawn(loadCodePage(url, _document.fileUrl.value_or(QString())), "document viewer code file");
        return;
    }
    makeWebView(std::nullopt);
    _webView->load(QUrl(url));
}

QCoro::Task<void> DocumentViewerScreen::loadCodePage(QString url, QString fileUrl)
{
    const AliveGuard body = _bodyAlive->guard();
    _loadingFileContent = true;
    rebuildContent();
    std::optional<QString> page;
    std::optional<QString> failure;
    try {
        page = codeViewerHtml(co_await downloadCodeFileText(_state, url));
    } catch (const DocumentFileException& error) {
        failure = error.message();
    } catch (const std::exception&) {
        failure = DocumentReads::downloadFailureText(std::current_exception());
    }
    if (!body || !_loader->showsFile(fileUrl))
        co_return;
    _loadingFileContent = false;
    if (failure) {
        qCDebug(lcDocumentViewer) << "code file failed:" << *failure;
        _failed = true;
        _pageLoading = false;
        _errorText = QStringLiteral("Failed to load file content: ") + *failure;
        rebuildContent();
        co_return;
    }
    makeWebView(page);
}

void DocumentViewerScreen::makeWebView(std::optional<QString> html)
{
    auto* view = makeDocumentWebView(
        _state, _document.type == DocumentType::linked, this,
        [this](const UntrustedWebView* shown) { return shown == _webView; },
        [this](bool ended, bool failed) {
            _pageLoading = !ended;
            if (!ended || failed) {
                _failed = failed;
                _errorText.reset();
            }
            rebuildContent();
        });
    _webView = view;
    _webMade = true;
    _pageLoading = true;
    _failed = false;
    _errorText.reset();
    rebuildContent();
    if (html)
        view->showHtml(*html);
}

DocumentViewerScreen::Shown DocumentViewerScreen::choose() const
{
    if (viewerOpensInDocumentEditor(_document))
        return Shown::editor;
    if (_document.type == DocumentType::linked) {
        if (!_document.externalUrl || _document.externalUrl->isEmpty() || !_webView || _failed)
            return Shown::errorView;
        return Shown::webView;
    }
    if (_office)
        return Shown::officeCard;
    if (_loader->showsPdf())
        return Shown::pdf;
    if (!online())
        return Shown::offline;
    const QString extension = _document.fileExtension();
    if (_document.fileUrl && !_document.fileUrl->isEmpty() && (_webView || _failed || _loadingFileContent)
        && !extension.isEmpty() && isPreviewableExtension(extension))
        return _failed ? Shown::errorView : Shown::webView;
    return Shown::fileCard;
}

QString DocumentViewerScreen::shownMessage() const
{
    if (_shown != Shown::errorView)
        return {};
    if (_document.type == DocumentType::linked) {
        if (!_document.externalUrl || _document.externalUrl->isEmpty())
            return QStringLiteral("No URL provided for this linked document.");
        if (!_webView && !_failed)
            return QStringLiteral("Failed to initialize web viewer.");
    }
    return _errorText.value_or(QStringLiteral("Failed to load document."));
}

void DocumentViewerScreen::rebuildContent()
{
    if (!_stack)
        return;
    _shown = choose();
    if (_shown == Shown::pdf) {
        if (!_pdf) {
            _pdf = makePdfDocumentView(_state, *_loader, _document.fileUrl.value_or(QString()), _viewerArea).release();
            if (_pdf) {
                _stack->addWidget(_pdf);
                _pdf->load(false);
            }
        }
        if (_pdf) {
            _stack->setCurrentWidget(_pdf);
            return;
        }
    }
    if (_shown == Shown::webView) {
        if (!_webFrame) {
            _webFrame = new DocumentWebFrame(_viewerArea);
            _webFrame->setObjectName(QStringLiteral("documentViewerWebFrame"));
            _stack->addWidget(_webFrame);
            _overlay = new ViewerVeil(_webFrame);
            const bool linked = _document.type == DocumentType::linked;
            auto* floating = new AppIconButton(kViewerExternalIcon, linked ? kViewerOpenBrowser : kViewerOpenSystem, _webFrame);
            floating->setObjectName(QStringLiteral("documentViewerOpenOutside"));
            connect(floating, &AppInteraction::tapped, this, [this] {
                if (_document.type == DocumentType::linked)
                    openInBrowser();
                else
                    spawn(openWithSystemApp(), "document viewer system app");
            });
            _floating = floating;
            static_cast<DocumentWebFrame*>(_webFrame)->setOverlays(_overlay, _floating);
        }
        if (_webView && _webView->parentWidget() != _webFrame)
            _webFrame->layout()->addWidget(_webView);
        if (_webView)
            _webView->show();
        static_cast<ViewerVeil*>(_overlay)->setText(_loadingFileContent ? QStringLiteral("Loading file content...")
                                                                        : QStringLiteral("Loading document..."));
        _overlay->setVisible(_pageLoading || _loadingFileContent);
        _floating->setVisible(!_pageLoading && !_failed && !_loadingFileContent);
        static_cast<DocumentWebFrame*>(_webFrame)->place();
        _stack->setCurrentWidget(_webFrame);
        return;
    }
    QWidget* card = buildCard(_shown);
    if (_card) {
        // Gone from the tree at once; deleted once any press it is telling has returned.
        _stack->removeWidget(_card);
        _card->hide();
        _card->setParent(nullptr);
        _card->deleteLater();
    }
    _card = card;
    _stack->addWidget(card);
    _stack->setCurrentWidget(card);
}

QWidget* DocumentViewerScreen::buildCard(Shown shown)
{
    DocumentViewerCard::Config config;
    const bool isOnline = online();
    switch (shown) {
    case Shown::officeCard: {
        const OfficeCardLook look = officeCardLook(_document.fileExtension());
        config.glyph = kindGlyph(look.icon);
        config.tone = DocumentViewerCard::Tone::accent;
        if (look.accent)
            config.accent = QColor::fromRgba(*look.accent);
        config.disc = true;
        config.title = _document.title;
        config.badge = look.label;
        if (_document.fileSize)
            config.sizeText = documentFileSizeText(*_document.fileSize);
        if (!isOnline)
            config.noteBox = QStringLiteral("You're offline. ") + look.label
                             + QStringLiteral(" files need an internet connection to preview or download. PDFs, images "
                                              "and text open offline once viewed.");
        config.buttons = {{QStringLiteral("system"), kViewerOpenSystem, false, isOnline, std::nullopt},
                          {QStringLiteral("download"), QStringLiteral("Download"), true, isOnline, std::nullopt}};
        break;
    }
    case Shown::offline:
        config.glyph = kViewerOfflineIcon;
        config.title = QStringLiteral("You're offline");
        config.message = QStringLiteral(
            "This file hasn't been saved for offline viewing yet. Reconnect to the internet to open it.");
        config.buttons = {{QStringLiteral("retry_offline"), QStringLiteral("Retry"), true, true, kViewerRefreshIcon}};
        break;
    case Shown::errorView: {
        config.glyph = kViewerAlertIcon;
        config.tone = DocumentViewerCard::Tone::error;
        config.titleInTone = true;
        config.title = kUnableToLoadTitle;
        config.message = shownMessage();
        if (_document.type == DocumentType::imported)
            config.buttons.append({QStringLiteral("system"), kViewerOpenSystem, false, true, std::nullopt});
        else
            config.buttons.append({QStringLiteral("browser"), kViewerOpenBrowser, false, true, kViewerExternalIcon});
        config.buttons.append({QStringLiteral("retry"), QStringLiteral("Retry"), true, true, kViewerRefreshIcon});
        if (_document.externalUrl && !_document.externalUrl->isEmpty())
            config.linkBox = *_document.externalUrl;
        break;
    }
    default:
        config.glyph = kindGlyph(documentKindIcon(_document));
        config.title = QStringLiteral("Imported File");
        config.message = QStringLiteral("This file type cannot be previewed in-app. Click \"Open with System App\" to "
                                        "view it with the default application.");
        config.buttons = {{QStringLiteral("system"), kViewerOpenSystem, false, true, std::nullopt}};
        if (_document.fileName && !_document.fileName->isEmpty())
            config.fileBox = *_document.fileName;
        break;
    }
    auto* card = new DocumentViewerCard(std::move(config), _viewerArea);
    connect(card, &DocumentViewerCard::buttonPressed, this, [this](const QString& id) {
        if (id == QLatin1String("retry"))
            spawn(retry(), "document viewer retry");
        else if (id == QLatin1String("retry_offline")) {
            if (online())
                resolveAndLoad();
        } else if (id == QLatin1String("browser"))
            openInBrowser();
        else if (id == QLatin1String("download"))
            spawn(downloadImportedFile(_state, this, _document), "document viewer download");
        else
            spawn(openWithSystemApp(), "document viewer system app");
    });
    return card;
}

QCoro::Task<void> DocumentViewerScreen::retry()
{
    co_await _loader->retryLoad();
}

QCoro::Task<void> DocumentViewerScreen::reload(bool force)
{
    const AliveGuard alive = _alive.guard();
    std::optional<Document> fetched;
    try {
        fetched = co_await _state.read(documentReadsProvider).document(_document.id);
    } catch (const std::exception&) {
        co_return;
    }
    if (!alive || !fetched)
        co_return;
    if (!force && fetched->fileUrl == _document.fileUrl && fetched->fileName == _document.fileName
        && fetched->fileSize == _document.fileSize)
        co_return;
    _state.read(documentReadsProvider).forgetFileUrl(_document.id);
    _document = *fetched;
    ++_reloads;
    const bool history = _historyOpen;
    buildBody();
    setHistoryOpen(history);
}

QCoro::Task<void> DocumentViewerScreen::openWithSystemApp()
{
    if (!_document.fileUrl || _document.fileUrl->isEmpty())
        co_return;
    const AliveGuard alive = _alive.guard();
    bool opened = false;
    try {
        opened = co_await _loader->openFileWithSystemApp();
    } catch (const std::exception&) {
        opened = false;
    }
    if (alive && !opened)
        notify(kCouldNotOpenFile, static_cast<int>(SnackBarTone::failure), 4000);
}

void DocumentViewerScreen::openInBrowser()
{
    if (!_document.externalUrl || _document.externalUrl->isEmpty())
        return;
    if (!openWebLink(*_document.externalUrl))
        notify(kCouldNotOpenUrl, static_cast<int>(SnackBarTone::failure), 4000);
}

QCoro::Task<void> DocumentViewerScreen::openDiscussion()
{
    const AliveGuard alive = _alive.guard();
    _openingDiscussion = true;
    if (_discussionButton) {
        _discussionButton->setLoading(true);
        _discussionButton->setEnabled(false);
    }
    const QString id = _document.id;
    try {
        co_await openDocumentDiscussionRoom(QPointer<QWidget>(this), _state, id);
    } catch (const std::exception& error) {
        qCDebug(lcDocumentViewer).noquote() << "openDiscussionRoom(" + id + ") failed:" << typeid(error).name();
        if (alive)
            notify(kDiscussionFailed, static_cast<int>(SnackBarTone::failure), 4000);
    }
    if (!alive)
        co_return;
    _openingDiscussion = false;
    if (_discussionButton) {
        _discussionButton->setLoading(false);
        _discussionButton->setEnabled(true);
    }
}

QCoro::Task<void> DocumentViewerScreen::saveToLibrary()
{
    const AliveGuard alive = _alive.guard();
    notify(kSaving, static_cast<int>(SnackBarTone::plain), 4000);
    const QString teamId = _state.read(activeWorkspaceTeamIdProvider).state().value_or(QString());
    try {
        const SavedDocumentCopy copy =
            co_await _state.read(documentActionsProvider).saveSharedCopy(_document.id, teamId);
        if (!alive)
            co_return;
        notify(copy.alreadySaved ? kAlreadyInLibrary : kSavedToLibrary, static_cast<int>(SnackBarTone::success), 4000);
    } catch (const std::exception&) {
        if (alive)
            notify(kSaveFailed, static_cast<int>(SnackBarTone::failure), 4000);
    }
}

QCoro::Task<void> DocumentViewerScreen::togglePin()
{
    const AliveGuard alive = _alive.guard();
    const bool pin = !_document.isPinned;
    std::optional<Document> updated;
    try {
        Json pinned = Json::object({{"is_pinned", pin}});
        updated = co_await _state.read(documentActionsProvider).updateDocument(_document.id, std::move(pinned));
    } catch (const std::exception&) {
        updated.reset();
    }
    if (!alive)
        co_return;
    if (updated) {
        _document.isPinned = updated->isPinned;
        notify(pin ? QStringLiteral("Document pinned") : QStringLiteral("Document unpinned"),
               static_cast<int>(SnackBarTone::success), 2000);
    } else {
        notify(QStringLiteral("Failed to ") + (pin ? QStringLiteral("pin") : QStringLiteral("unpin"))
                   + QStringLiteral(" document"),
               static_cast<int>(SnackBarTone::failure), 2000);
    }
}

QCoro::Task<void> DocumentViewerScreen::deleteDocument()
{
    const AliveGuard alive = _alive.guard();
    const bool trashed = co_await trashDocumentWithUndo(SnackBarHost::forWidget(this),
                                                        _state.read(documentActionsProvider), _document);
    if (alive && trashed && _close)
        _close();
}

void DocumentViewerScreen::notify(const QString& text, int tone, int durationMs)
{
    SnackBarHost* host = SnackBarHost::forWidget(this);
    if (!host)
        return;
    // Each outcome replaces the message before it.
    host->dismissCurrent();
    SnackBarRequest request;
    request.text = text;
    request.tone = static_cast<SnackBarTone>(tone);
    request.durationMs = durationMs;
    host->show(request);
}

} // namespace tolvik
