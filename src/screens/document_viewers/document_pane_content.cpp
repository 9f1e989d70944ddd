#include "screens/document_viewers/document_pane_content.h"

#include "models/documents/document_page_text.h"
#include "core/links/desktop_links.h"
#include "core/text/inline_links.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/documents/document_file_error.h"
#include "models/documents/document_viewer_kinds.h"
#include "providers/documents/document_reads.h"
#include "providers/documents/document_actions.h"
#include "providers/documents/imported_file_loader.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "screens/document_viewers/document_viewer_support.h"
#include "screens/documents/document_page_views.h"
#include "screens/documents/pdf_document_pane.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/documents/document_viewer_card.h"
#include "widgets/documents/pdf_document_view.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/web/untrusted_web_view.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcDocumentPane, "tolvik.documents.pane")

constexpr char32_t kPaneFileGlyph = 0xE0C0;     // file
constexpr char32_t kPaneAlertGlyph = 0xE077;    // alert-circle
constexpr char32_t kPaneExternalGlyph = 0xE0B9; // external-link
constexpr char32_t kPaneRefreshGlyph = 0xE145;  // refresh-cw

const QString kOpenWithSystemApp = QStringLiteral("Open with System App");
const QString kOpenInBrowser = QStringLiteral("Open in Browser");

// The surface at 80 % with a spinner and its line, over the web view while it loads.
class LoadingVeil final : public QWidget
{
public:
    explicit LoadingVeil(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("documentPaneLoading"));
        auto* layout = new QVBoxLayout(this);
        layout->addStretch(1);
        auto* spinner = new AppSpinner(AppSpinnerSize::lg, this);
        spinner->setColor(currentTokens().color(ColorRole::Accent));
        layout->addWidget(spinner, 0, Qt::AlignHCenter);
        layout->addSpacing(16);
        _text = new QLabel(this);
        _text->setObjectName(QStringLiteral("documentPaneLoadingText"));
        _text->setAlignment(Qt::AlignHCenter);
        QPalette palette = _text->palette();
        palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextSecondary));
        _text->setPalette(palette);
        layout->addWidget(_text);
        layout->addStretch(1);
    }
    void setText(const QString& text) { _text->setText(text); }
    QString text() const { return _text->text(); }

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

DocumentPaneContent::DocumentPaneContent(StateContainer& state, DocumentPaneInputs inputs, QWidget* parent)
    : QWidget(parent), _state(state), _inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("documentPaneContent"));
    ImportedFileHost host;
    host.document = [this]() -> std::optional<Document> { return _inputs.document; };
    host.shown = [alive = _alive.guard()] { return static_cast<bool>(alive); };
    host.resetLoad = [this](bool failed) { resetLoad(failed); };
    host.initializeWebView = [this](const QString& url) { initializeWebView(url); };
    _loader = std::make_unique<ImportedFileLoader>(state, std::move(host));
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    start();
    rebuild();
}

DocumentPaneContent::~DocumentPaneContent()
{
    _alive.invalidate();
}

UntrustedWebView* DocumentPaneContent::webView() const
{
    return _webView.data();
}

bool DocumentPaneContent::isShown() const
{
    return true;
}

void DocumentPaneContent::start()
{
    const Document& document = _inputs.document;
    if (opensInDocumentEditor(document))
        return;
    // Told once the pane has had its first turn on screen.
    QTimer::singleShot(0, this, [this] {
        if (std::exchange(_lastAccessedSent, true))
            return;
        spawn(_state.read(documentActionsProvider).updateLastAccessed(_inputs.document.id), "document last accessed");
    });
    if (document.type == DocumentType::linked) {
        if (document.externalUrl && !document.externalUrl->isEmpty())
            initializeWebView(*document.externalUrl);
        return;
    }
    if (document.fileUrl && !document.fileUrl->isEmpty())
        spawn(_loader->resolveAndLoadImportedFile(), "document pane file load");
}

void DocumentPaneContent::setInputs(DocumentPaneInputs inputs)
{
    const std::optional<QString> before = _inputs.document.fileUrl;
    _inputs = std::move(inputs);
    const Document& document = _inputs.document;
    if (DocumentPage* page = documentPageOf(_page)) {
        page->setDocument(document);
        page->setLive(_inputs.live);
    }
    if (document.type == DocumentType::imported && document.fileUrl && document.fileUrl != before
        && !opensInDocumentEditor(document)) {
        spawn(_loader->retryLoad(), "document pane reload");
        return;
    }
    rebuild();
}

void DocumentPaneContent::resetLoad(bool failed)
{
    if (_webView)
        _webView->deleteLater();
    _webView = nullptr;
    _resolved = false;
    _officeCard = false;
    _loading = !failed;
    _loadingFileContent = false;
    _failed = failed;
    _errorMessage.reset();
    rebuild();
}

void DocumentPaneContent::initializeWebView(const QString& url)
{
    if (!isHttpUrl(url))
        return;
    const Document& document = _inputs.document;
    const QString extension = document.fileExtension();
    if (document.type == DocumentType::imported && !isPreviewableExtension(extension)) {
        // Nothing to show in-app: the file card offers the system app.
        _resolved = true;
        _loading = false;
        rebuild();
        return;
    }
    if (isCodeViewExtension(extension)) {
        spawn(loadCodePage(url, document.fileUrl.value_or(QString())), "document pane code file");
        return;
    }
    if (document.type == DocumentType::imported && isOfficeExtension(extension)) {
        const std::optional<QString> viewer = officeViewerAddressFor(url);
        if (!viewer) {
            _resolved = true;
            _officeCard = true;
            _loading = false;
            rebuild();
            return;
        }
        // The viewer service is an outside web app: it runs its own script.
        makeWebView(std::nullopt, *viewer, *viewer != url);
        return;
    }
    makeWebView(std::nullopt, url);
}

QCoro::Task<void> DocumentPaneContent::loadCodePage(QString url, QString fileUrl)
{
    const AliveGuard alive = _alive.guard();
    _loadingFileContent = true;
    rebuild();
    std::optional<QString> page;
    std::optional<QString> failure;
    try {
        const QString text = co_await downloadCodeFileText(_state, url);
        page = codeViewerHtml(text);
    } catch (const DocumentFileException& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = DocumentReads::downloadFailureText(std::current_exception());
    }
    if (!alive || !_loader->showsFile(fileUrl))
        co_return;
    _loadingFileContent = false;
    if (failure) {
        qCDebug(lcDocumentPane) << "code file failed:" << *failure;
        _failed = true;
        _loading = false;
        _errorMessage = kFileLoadFailedPrefix + *failure;
        rebuild();
        co_return;
    }
    makeWebView(page, url);
}

void DocumentPaneContent::makeWebView(std::optional<QString> html, const QString& url, bool outsideApp)
{
    if (_webView)
        _webView->deleteLater();
    // Outside web apps need script; a file is shown without it.
    const bool javaScript = outsideApp || _inputs.document.type == DocumentType::linked;
    auto* view = makeDocumentWebView(
        _state, javaScript, this, [this](const UntrustedWebView* shown) { return shown == _webView; },
        [this](bool ended, bool failed) {
            _loading = !ended;
            // A failed main-frame load shows the failure without a message.
            if (!ended || failed) {
                _failed = failed;
                _errorMessage.reset();
            }
            rebuild();
        });
    _webView = view;
    _resolved = true;
    _loading = true;
    _failed = false;
    _errorMessage.reset();
    rebuild();
    if (html)
        view->showHtml(*html);
    else
        view->load(QUrl(url));
}

DocumentPaneContent::Shown DocumentPaneContent::choose() const
{
    const Document& document = _inputs.document;
    if (opensInDocumentEditor(document))
        return Shown::editor;
    if (document.type == DocumentType::linked) {
        if (!document.externalUrl || document.externalUrl->isEmpty())
            return Shown::errorView;
        if (_failed)
            return Shown::errorView;
        if (!_webView)
            return Shown::errorView;
        return Shown::webView;
    }
    if (_loader->showsPdf())
        return Shown::pdf;
    if (!document.fileUrl || document.fileUrl->isEmpty())
        return Shown::fileCard;
    if (!_resolved && !_failed && !_loadingFileContent)
        return Shown::loading;
    if (_officeCard)
        return Shown::officeCard;
    const QString extension = document.fileExtension();
    if (!extension.isEmpty() && isPreviewableExtension(extension)) {
        if (_failed)
            return Shown::failedCard;
        if (_loadingFileContent && !_webView)
            return Shown::loading;
        return _webView ? Shown::webView : Shown::loading;
    }
    return Shown::fileCard;
}

QString DocumentPaneContent::shownMessage() const
{
    const Document& document = _inputs.document;
    switch (_shown) {
    case Shown::errorView:
        if (!document.externalUrl || document.externalUrl->isEmpty())
            return kNoLinkedUrl;
        if (_failed)
            return _errorMessage.value_or(kLoadFailed);
        return kNoWebViewer;
    case Shown::failedCard: return _errorMessage.value_or(kUnableToLoad);
    case Shown::loading: return _loadingFileContent ? kLoadingFileContent : kLoadingDocument;
    default: return {};
    }
}

void DocumentPaneContent::rebuild()
{
    const Shown next = choose();
    const bool changed = next != _shown || next == Shown::errorView || next == Shown::failedCard;
    _shown = next;
    if (next == Shown::editor) {
        if (!_page) {
            DocumentPageRequest page;
            page.document = _inputs.document;
            page.live = _inputs.live;
            page.onClose = _inputs.onClose;
            page.showLinkedWork = _inputs.showLinkedWork;
            page.linkedColumn = true;
            for (QWidget* action : std::as_const(_inputs.headerActions))
                page.headerActions.append(action);
            _page = makeDocumentPage(_state, std::move(page), this);
            if (_page)
                _stack->addWidget(_page);
        }
        if (_page)
            _stack->setCurrentWidget(_page);
        if (changed)
            Q_EMIT shownChanged();
        return;
    }
    if (next == Shown::pdf) {
        const QString fileUrl = _inputs.document.fileUrl.value_or(QString());
        if (!_pdf || _pdfFileUrl != fileUrl) {
            if (_pdf)
                _pdf->deleteLater();
            _pdfFileUrl = fileUrl;
            _pdf = makePdfDocumentView(_state, *_loader, fileUrl, this).release();
            if (_pdf) {
                _stack->addWidget(_pdf);
                _pdf->load(false);
            }
        }
        if (_pdf)
            _stack->setCurrentWidget(_pdf);
        if (changed)
            Q_EMIT shownChanged();
        return;
    }
    if (next == Shown::webView) {
        if (!_webFrame) {
            _webFrame = new DocumentWebFrame(this);
            _webFrame->setObjectName(QStringLiteral("documentPaneWebFrame"));
            _stack->addWidget(_webFrame);
            auto* veil = new LoadingVeil(_webFrame);
            _overlay = veil;
            const bool linked = _inputs.document.type == DocumentType::linked;
            auto* floating = new AppIconButton(kPaneExternalGlyph, linked ? kOpenInBrowser : kOpenWithSystemApp, _webFrame);
            floating->setObjectName(QStringLiteral("documentPaneOpenOutside"));
            floating->setIconSize(20);
            connect(floating, &AppInteraction::tapped, this, [this] {
                if (_inputs.document.type == DocumentType::linked)
                    openInBrowser();
                else
                    spawn(openWithSystemApp(), "document pane system app");
            });
            _floating = floating;
            static_cast<DocumentWebFrame*>(_webFrame)->setOverlays(_overlay, _floating);
        }
        if (_webView && _webView->parentWidget() != _webFrame) {
            _webFrame->layout()->addWidget(_webView);
        }
        if (_webView)
            _webView->show();
        static_cast<LoadingVeil*>(_overlay)->setText(_loadingFileContent ? kLoadingFileContent : kLoadingDocument);
        _overlay->setVisible(_loading || _loadingFileContent);
        _floating->setVisible(!_loading && !_failed);
        placeOverlay();
        _stack->setCurrentWidget(_webFrame);
        if (changed)
            Q_EMIT shownChanged();
        return;
    }
    QWidget* card = buildCard(next);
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
    if (changed)
        Q_EMIT shownChanged();
}

QWidget* DocumentPaneContent::buildCard(Shown shown)
{
    const Document& document = _inputs.document;
    DocumentViewerCard::Config config;
    switch (shown) {
    case Shown::loading: {
        auto* box = new QWidget(this);
        box->setObjectName(QStringLiteral("documentPaneLoadingState"));
        auto* layout = new QVBoxLayout(box);
        layout->addStretch(1);
        auto* spinner = new AppSpinner(AppSpinnerSize::lg, box);
        spinner->setColor(currentTokens().color(ColorRole::Accent));
        layout->addWidget(spinner, 0, Qt::AlignHCenter);
        layout->addSpacing(16);
        auto* text = new QLabel(shownMessage(), box);
        text->setObjectName(QStringLiteral("documentPaneLoadingText"));
        text->setAlignment(Qt::AlignHCenter);
        layout->addWidget(text);
        layout->addStretch(1);
        return box;
    }
    case Shown::failedCard:
        config.glyph = kPaneAlertGlyph;
        config.tone = DocumentViewerCard::Tone::error;
        config.titleInTone = true;
        config.title = QStringLiteral("Failed to Load Document");
        config.message = shownMessage();
        config.stacked = true;
        config.buttons = {{QStringLiteral("system"), kOpenWithSystemApp, false, true, std::nullopt},
                          {QStringLiteral("retry"), QStringLiteral("Retry"), true, true, kPaneRefreshGlyph}};
        break;
    case Shown::errorView:
        config.glyph = kPaneAlertGlyph;
        config.tone = DocumentViewerCard::Tone::error;
        config.titleInTone = true;
        config.title = QStringLiteral("Unable to Load Document");
        config.message = shownMessage();
        config.buttons = {{QStringLiteral("browser"), kOpenInBrowser, false, true, kPaneExternalGlyph},
                          {QStringLiteral("retry"), QStringLiteral("Retry"), true, true, kPaneRefreshGlyph}};
        if (document.externalUrl && !document.externalUrl->isEmpty())
            config.linkBox = *document.externalUrl;
        break;
    case Shown::officeCard: {
        const OfficeCardLook look = officeCardLook(document.fileExtension());
        const bool online = _state.read(connectivityProvider).state();
        config.glyph = look.icon == DocumentKindIcon::spreadsheet    ? 0xE326
                       : look.icon == DocumentKindIcon::presentation ? 0xE4AE
                                                                     : 0xE0CC;
        config.tone = DocumentViewerCard::Tone::accent;
        if (look.accent)
            config.accent = QColor::fromRgba(*look.accent);
        config.disc = true;
        config.title = document.title;
        config.badge = look.label;
        if (document.fileSize)
            config.sizeText = documentFileSizeText(*document.fileSize);
        if (!online)
            config.noteBox = QStringLiteral("You're offline. ") + look.label
                             + QStringLiteral(" files need an internet connection to preview or download. PDFs, images "
                                              "and text open offline once viewed.");
        config.buttons = {{QStringLiteral("system"), kOpenWithSystemApp, false, online, std::nullopt},
                          {QStringLiteral("download"), QStringLiteral("Download"), true, online, std::nullopt}};
        break;
    }
    default:
        config.glyph = kPaneFileGlyph;
        config.title = QStringLiteral("Imported File");
        config.message = QStringLiteral("This file type cannot be previewed in-app. Click \"Open with System App\" to "
                                        "view it with the default application.");
        config.buttons = {{QStringLiteral("system"), kOpenWithSystemApp, false, true, std::nullopt}};
        break;
    }
    auto* card = new DocumentViewerCard(std::move(config), this);
    connect(card, &DocumentViewerCard::buttonPressed, this, [this](const QString& id) {
        if (id == QLatin1String("retry"))
            spawn(retry(), "document pane retry");
        else if (id == QLatin1String("browser"))
            openInBrowser();
        else if (id == QLatin1String("download"))
            spawn(downloadImportedFile(_state, this, _inputs.document), "document pane download");
        else
            spawn(openWithSystemApp(), "document pane system app");
    });
    return card;
}

void DocumentPaneContent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlay();
}

void DocumentPaneContent::placeOverlay()
{
    if (_webFrame)
        static_cast<DocumentWebFrame*>(_webFrame)->place();
}

QCoro::Task<void> DocumentPaneContent::retry()
{
    co_await _loader->retryLoad();
}

QCoro::Task<void> DocumentPaneContent::openWithSystemApp()
{
    if (!_inputs.document.fileUrl || _inputs.document.fileUrl->isEmpty())
        co_return;
    const AliveGuard alive = _alive.guard();
    bool opened = false;
    try {
        opened = co_await _loader->openFileWithSystemApp();
    } catch (const std::exception&) {
        opened = false;
    }
    if (alive && !opened)
        notify(kCouldNotOpenLink);
}

void DocumentPaneContent::openInBrowser()
{
    const std::optional<QString>& url = _inputs.document.externalUrl;
    if (!url || url->isEmpty())
        return;
    if (!openWebLink(*url))
        notify(kCouldNotOpenLink);
}

void DocumentPaneContent::notify(const QString& text)
{
    if (SnackBarHost* host = SnackBarHost::forWidget(this)) {
        SnackBarRequest request;
        request.text = text;
        request.tone = SnackBarTone::failure;
        host->show(request);
    }
}

} // namespace tolvik
