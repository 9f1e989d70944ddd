#include "screens/document_editor/document_editor_pane.h"

#include "screens/document_editor/document_page_bars.h"
#include "screens/document_editor/document_page_chrome.h"
#include "screens/document_editor/document_page_history.h"
#include "screens/document_editor/document_page_links.h"
#include "screens/document_editor/document_page_notices.h"
#include "screens/document_editor/document_page_overview.h"

#include "core/document_editor/editor_records.h"
#include "core/links/desktop_links.h"
#include "core/document_editor/web_editor_controller.h"
#include "screens/document_editor/document_overview_views.h"
#include "screens/document_editor/document_page_linked_column.h"
#include "screens/automations/process_document_panel.h"
#include "screens/document_editor/claude_session_panel.h"
#include "models/documents/doc_comment_thread.h"
#include "models/linked_work/entity_draft.h"
#include "models/documents/document_page_text.h"
#include "models/documents/source_mirror.h"
#include "providers/documents/doc_comment_watch.h"
#include "providers/linked_work/linked_column_controller.h"
#include "providers/linked_work/linked_threads.h"
#include "providers/navigation/pane_width_notifier.h"
#include "providers/documents/document_actions.h"
#include "providers/documents/document_editor_binding.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/editor/editor_lookups.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "screens/document_editor/doc_comments.h"
#include "screens/documents/document_actions_menu.h"
#include "screens/document_editor/document_page_header.h"
#include "screens/document_editor/duplicate_banner.h"
#include "screens/document_editor/entity_draft_document_body.h"
#include "screens/web_editor/web_editor_view.h"
#include "screens/qa_evidence/qa_evidence_gallery.h"
#include "screens/documents/document_discussion.h"
#include "screens/documents/open_library_document.h"
#include "screens/history/doc_history_panel.h"
#include "screens/sharing/access_sheet.h"
#include "screens/work/linked_column_page.h"
#include "screens/drafts/entity_draft_banner_binding.h"
#include "utils/cache/content_hash.h"
#include "providers/documents/document_reads.h"
#include "utils/async/async_errors.h"
#include "utils/logging/logging.h"
#include "utils/async/spawn.h"
#include "widgets/document_editor/document_page_banners.h"
#include "widgets/document_editor/editor_markdown_placeholder.h"
#include "widgets/document_editor/entity_title_field.h"
#include "widgets/drafts/entity_draft_banner.h"
#include "widgets/editor/editor_host_actions.h"
#include "widgets/layout/resizable_pane.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_foundations.h"
#include "core/layout/linked_column_item_controls.h"
#include "core/layout/pane_width.h"
#include "core/theme/apple_colors.h"
#include "core/theme/theme_controller.h"
#include "widgets/web/web_editor_hosting.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QUrl>
#include <QGuiApplication>
#include <QHideEvent>
#include <QLoggingCategory>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// Whether the page shows the installed collection overview; none installed: no page does.
bool documentShowsOverview(StateContainer& state, const Document& document)
{
    const std::shared_ptr<const DocumentOverviewViews> views = state.read(documentOverviewViewsProvider).state();
    return views && views->shows && views->shows(state, document);
}

// The overview's last row stays clear of the floating composer.
constexpr int kDocumentOverviewBottomClearance = 96;
} // namespace

namespace {

Q_LOGGING_CATEGORY(documentPageLog, "tolvik.document_page")

const QMargins kDocumentPageBodyPadding(48, 24, 48, 48);
constexpr char32_t kPreviewCloseGlyph = 0xE1B2; // x
constexpr char32_t kPreviewGlyph = 0xE1F5;      // history

// The 1-point line between the body and the docked history.
// The evidence under a report's body grows with its strips up to the page's cap, then scrolls.
class DocumentEvidenceScroll final : public QScrollArea
{
public:
    explicit DocumentEvidenceScroll(QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        viewport()->setAutoFillBackground(false);
    }
    void setContent(QWidget* content)
    {
        setWidget(content);
        content->setAutoFillBackground(false);
        content->installEventFilter(this);
    }
    QSize sizeHint() const override
    {
        const int content = widget() ? widget()->sizeHint().height() : 0;
        return {QScrollArea::sizeHint().width(), std::min(content, maximumHeight())};
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The strips arrive after the placeholders: the page makes room for them.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

class DocumentPageDivider : public QWidget
{
public:
    explicit DocumentPageDivider(QWidget* parent = nullptr) : QWidget(parent) { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), currentTokens().colors.separator);
    }
};

} // namespace

DocumentPageBars::DocumentPageBars(DocumentEditorPane& pane) : _pane(pane)
{
}

DocumentPageHistory::DocumentPageHistory(Page page) : _p(std::move(page)), _pane(_p.pane)
{
}

void DocumentPageHistory::setPreviewParts(WebEditorController* editor, QVBoxLayout* bannerSlot)
{
    _previewEditor = editor;
    _previewSlot = bannerSlot;
}

void DocumentPageHistory::versionAdded()
{
    if (!_showHistory)
        return;
    ++_historyEpoch;
    syncHistory();
}

DocumentPageChrome::DocumentPageChrome(Page page) : _p(std::move(page)), _pane(_p.pane)
{
}

DocumentPageOverview::DocumentPageOverview(DocumentEditorPane& pane, StateContainer& state) : _pane(pane), _state(state)
{
}

DocumentPageNotices::DocumentPageNotices(QWidget& page, std::function<void(SnackBarRequest request)> showSnack)
    : _page(page), _showSnack(std::move(showSnack))
{
}

DocumentPageLinks::DocumentPageLinks(DocumentEditorPane& pane, StateContainer& state, DocumentPageNotices& notices,
                                     AliveGuard pageAlive)
    : _pane(pane), _state(state), _notices(notices), _pageAlive(std::move(pageAlive))
{
}

std::function<LinkedColumnPageConfig(LinkedColumnController* controller)> documentPageLinkedColumn(StateContainer& state,
                                                                                                  Document document)
{
    std::shared_ptr<const DocumentPageLinkedColumnBuilder> build = state.read(documentPageLinkedColumnProvider).state();
    if (!build || !*build)
        return {};
    QPointer<StateContainer> window(&state);
    return [window, build, document = std::move(document)](LinkedColumnController* controller) {
        if (!window)
            return LinkedColumnPageConfig{};
        return (*build)(*window, document, isPersistedDocumentId(document.id), controller);
    };
}

void installDocumentPageViews(StateContainer& state)
{
    state.read(documentPageMakerProvider)
        .setState(std::make_shared<DocumentPageMaker>(
            [](StateContainer& at, DocumentPageRequest request, QWidget* parent) -> QWidget* {
                DocumentEditorPaneInputs page;
                page.document = request.document;
                page.live = request.live;
                page.onClose = std::move(request.onClose);
                page.showLinkedWork = request.showLinkedWork;
                if (request.linkedColumn)
                    page.linkedColumn = documentPageLinkedColumn(at, request.document);
                page.headerActions = std::move(request.headerActions);
                return new DocumentEditorPane(at, std::move(page), parent);
            }));
}

DocumentEditorPane::DocumentEditorPane(StateContainer& state, DocumentEditorPaneInputs inputs, QWidget* parent)
    : QWidget(parent)
    , _state(state)
    , _inputs(std::move(inputs))
    , _document(_inputs.document)
    , _live(_inputs.live)
    , _bars(std::make_unique<DocumentPageBars>(*this))
    , _versions(std::make_unique<DocumentPageHistory>(DocumentPageHistory::Page{
          *this, state, _inputs, _webSupported, [this](QWidget* body) { addBody(body); },
          [this](bool shown) {
              // The title, the text, the agent's panel and the evidence belong to the page's own body.
              _titleHolder->setVisible(shown);
              if (_webView)
                  _webView->setVisible(shown);
              if (_readOnly)
                  _readOnly->setVisible(shown);
              if (_agentHolder)
                  _agentHolder->setVisible(shown);
              _overviewArea->setOwnBodyVisible(shown);
          }}))
    , _overviewArea(std::make_unique<DocumentPageOverview>(*this, state))
    , _notices(std::make_unique<DocumentPageNotices>(*this, _inputs.showSnack))
{
    // Made here: they take the page's guard, whose token is made after the parts.
    _chrome = std::make_unique<DocumentPageChrome>(
        DocumentPageChrome::Page{*this, _state, _inputs, _editing, *_notices, _alive.guard()});
    _links = std::make_unique<DocumentPageLinks>(*this, _state, *_notices, _alive.guard());
    setObjectName(QStringLiteral("document-editor-pane"));
    // A click on the page's ground keeps Ctrl+S within it.
    setFocusPolicy(Qt::ClickFocus);
    _editor = new WebEditorController(this);
    connect(_editor, &WebEditorController::readyChanged, this, [this](bool ready) {
        if (ready)
            claimTitleFocus();
    });
    auto* previewEditor = new WebEditorController(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _area = new QWidget;
    _area->setObjectName(QStringLiteral("document-page-area"));
    _area->installEventFilter(this);
    auto* areaRow = new QHBoxLayout(_area);
    areaRow->setContentsMargins(0, 0, 0, 0);
    areaRow->setSpacing(0);
    _pageColumn = new QWidget(_area);
    _pageColumn->setObjectName(QStringLiteral("document-page-column"));
    areaRow->addWidget(_pageColumn, 1);
    _column = new QVBoxLayout(_pageColumn);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    // The bars keep their order whatever comes and goes, each in a holder of its own.
    QVBoxLayout* previewSlot = nullptr;
    for (QVBoxLayout** slot :
         {&_bars->_sourceSlot, &_bars->_vendorSlot, &_bars->_draftSlot, &_bars->_readOnlySlot, &previewSlot, &_bars->_duplicateSlot, &_titleSlot,
          &_bars->_processSlot}) {
        auto* holder = new QWidget(_pageColumn);
        *slot = new QVBoxLayout(holder);
        (*slot)->setContentsMargins(0, 0, 0, 0);
        (*slot)->setSpacing(0);
        _column->addWidget(holder);
        if (slot == &_titleSlot)
            _titleHolder = holder;
        else if (slot != &previewSlot)
            _bars->_barHolders.append(holder);
    }
    _versions->setPreviewParts(previewEditor, previewSlot);

    // 1. The app going inactive and quitting both flush.
    _lifecycle.append(connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s != Qt::ApplicationActive)
            spawn(flushAll(), "flush the document page when inactive");
    }));
    _lifecycle.append(
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { spawn(flushAll(), "flush the document page at quit"); }));

    _persisted = isPersistedDocumentId(_document.id);
    _mirror = sourceMirrorOf(_document).has_value();
    // 3. The open-editor registry (this page's flush stands for the document's draft) and 4. the
    // shared session.
    QPointer<DocumentEditorPane> self(this);
    _editing = std::make_unique<DocumentPageEditing>(_state, _document, _persisted && !_mirror,
                                                     [self]() -> QCoro::Task<void> {
                                                         if (self)
                                                             co_await self->flushAll();
                                                     });
    if (_editing->hasSession())
        openSession();
    else
        _ready = true;

    // 5.
    _title = _editing->hasSession() ? _editing->title() : _document.title;

    _webSupported = webEditorSupportedFor(windowWebEditors(_state));
    // A collection's page (and a page with pages under it) reads as its overview: the title, the
    // text, then what the collection holds, in one scrolling column.
    _overviewArea->setShown(_persisted && !_inputs.embedded && documentShowsOverview(_state, _document));
    // The overview's title is a field of its own over the header (its editor shows none), as is
    // the title of a page without the web editor.
    if (!_webSupported || _overviewArea->shown()) {
        _titleField = new EntityTitleField(_document.id, _title, QStringLiteral("Untitled"), false, nullptr, this);
        _titleField->setObjectName(QStringLiteral("document-page-title"));
        connect(_titleField, &EntityTitleField::textEdited, this, &DocumentEditorPane::onTitleChanged);
        connect(_titleField, &EntityTitleField::leaveRequested, _editor, &WebEditorController::focus);
    }
    if (_titleField && !_overviewArea->shown()) {
        // The title stands in the body's reading column.
        _titleSlot->setContentsMargins(kDocumentPageBodyPadding.left(), kDocumentPageBodyPadding.top(),
                                       kDocumentPageBodyPadding.right(), 0);
        _titleSlot->addWidget(_titleField);
    }

    _bars->rebuildDraftBanner();
    _bars->buildSourceBars();
    _bars->buildDuplicateBanner();
    _bars->watchDrafts();
    // A coding-agent session's page leads with its panel; on other pages the panel takes no space.
    // Its holder goes with the page's own body; whether the panel shows is the panel's.
    if (_persisted) {
        _agentHolder = new QWidget(_pageColumn);
        auto* holder = new QVBoxLayout(_agentHolder);
        holder->setContentsMargins(0, 0, 0, 0);
        holder->addWidget(new ClaudeSessionPanel(_state, _document, QMargins(24, 8, 24, 8), _agentHolder));
        _column->addWidget(_agentHolder);
    }
    if (_overviewArea->shown())
        _overviewArea->buildOverviewBody(_column, _agentHolder, [self = QPointer<DocumentEditorPane>(this)] {
            if (self)
                self->_chrome->sharePage();
        });
    // A browser-test report's screenshots stand under its body; the bodies go in above them.
    if (_document.hasQaEvidence())
        _overviewArea->buildEvidence(_column);

    // 6. Comment highlights follow the document's threads.
    if (_persisted && _editing->hasAccount() && !_editing->userId().isEmpty()) {
        _links->setCommentsOn(true);
        listen(_state.read(docCommentsProvider(_document.id)), this,
               [this](const DocCommentsState& comments) { _links->pushComments(comments); }, true);
    }

    // The docked history follows a drag of its edge (or any side pane's) while it runs.
    listen(_state.read(paneWidthProvider), this, [this](const PaneWidthState&) { _versions->layoutHistory(); });
    listen(_state.read(pendingDocumentInsertProvider), this,
           [this](const std::optional<PendingDocumentInsert>&) { _links->consumePendingInsert(); });

    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_S), QKeySequence(Qt::META | Qt::Key_S)}) {
        auto* save = new QShortcut(keys, this);
        save->setContext(Qt::WidgetWithChildrenShortcut);
        save->setAutoRepeat(true);
        connect(save, &QShortcut::activated, this, [this] { spawn(saveNow(), "save the document page now"); });
    }

    rebuildBody();
    _chrome->buildFrame(_area);

    // 7. After the first frame.
    QTimer::singleShot(0, this, [this] {
        if (_persisted && _editing->hasAccount())
            spawn(_state.read(documentActionsProvider).updateLastAccessed(_document.id),
                  "report the document page as opened");
        spawn(resolveAccess(), "resolve the document page's edit right");
    });
}

DocumentEditorPane::~DocumentEditorPane()
{
    _alive.invalidate();
    _notices->closeConflictNotice();
    // The host's controls are the host's: they leave before the header goes.
    for (const QPointer<QWidget>& action : std::as_const(_inputs.headerActions))
        if (action) {
            action->hide();
            action->setParent(parentWidget());
        }
    for (const QMetaObject::Connection& connection : _lifecycle)
        disconnect(connection);
    // The view detaches from the controller as it goes, so it goes first.
    delete _webView;
    _webView = nullptr;
    // The account may have gone before the page: the hold leaves its registry and closes its
    // session only while the window still holds it.
    disconnect(_editing.get(), nullptr, this, nullptr);
    _editing.reset();
}

void DocumentEditorPane::openSession()
{
    listen(*_editing, this, [this](const SaveState& state) { onSaveState(state); });
    connect(_editing.get(), &DocumentPageEditing::saved, this, &DocumentEditorPane::onSaved);
    connect(_editing.get(), &DocumentPageEditing::textChanged, this, &DocumentEditorPane::onSessionChanged);
    spawn(restoreDraft(), "restore the document page's draft");
}

QCoro::Task<void> DocumentEditorPane::restoreDraft()
{
    const AliveGuard alive = _alive.guard();
    bool restored = false;
    try {
        auto restoring = _editing->restoreDraft();
        restored = co_await std::move(restoring);
    } catch (...) {
        logCaughtFailure(documentPageLog(), "restoring the document page's draft");
    }
    if (!alive)
        co_return;
    if (restored && _editing->conflict())
        _notices->showConflict(*_editing);
    if (restored && _editing->hasSession()) {
        _title = _editing->title();
        if (_titleField)
            _titleField->setText(_title);
    }
    _ready = true;
    rebuildBody();
    _chrome->syncHeader();
    Q_EMIT readyChanged();
}

bool DocumentEditorPane::isOwner() const
{
    const QString owner =
        _document.userId && !_document.userId->isEmpty() ? *_document.userId : _document.createdBy;
    return !_editing->userId().isEmpty() && owner == _editing->userId();
}

QCoro::Task<void> DocumentEditorPane::resolveAccess()
{
    const AliveGuard alive = _alive.guard();
    if (!_persisted || !_editing->hasAccount() || _editing->userId().isEmpty()) {
        setCanEdit(false);
        co_return;
    }
    if (isOwner()) {
        setCanEdit(true);
        _links->consumePendingInsert();
        co_return;
    }
    auto reading = _editing->cachedCanEdit();
    const std::optional<bool> cached = co_await std::move(reading);
    if (alive && cached && !_canEdit)
        setCanEdit(*cached);
    if (!alive || !_editing->accountCurrent())
        co_return;
    // The hold stores an answered right for next time before it answers.
    auto asking = _editing->askAccess();
    const DocumentAccess access = co_await std::move(asking);
    if (!alive)
        co_return;
    if (access.outcome == DocumentAccess::Outcome::ok) {
        setCanEdit(access.canEdit);
    } else if (!_canEdit) {
        setCanEdit(false);
    }
    _links->consumePendingInsert();
}

void DocumentEditorPane::setCanEdit(bool canEdit)
{
    if (_canEdit == canEdit)
        return;
    _canEdit = canEdit;
    if (_titleField)
        _titleField->setEnabledForEditing(isEditable());
    _bars->rebuildDraftBanner();
    _bars->syncReadOnlyBanner();
    _bars->syncDuplicateBanner();
    _bars->syncProcessPanel();
    rebuildBody();
    _chrome->syncHeader();
    claimTitleFocus();
    Q_EMIT editRightChanged();
}

void DocumentEditorPane::claimTitleFocus()
{
    auto& pending = _state.read(pendingDocumentTitleFocusProvider);
    if (pending.state() != _document.id || !isEditable() || _overviewArea->shown())
        return;
    QWidget* field = _webView && _editor->isReady() ? _webView->webWidget() : _titleField;
    if (!field)
        return;
    pending.setState(std::nullopt);
    field->setFocus(Qt::OtherFocusReason);
    if (field != _titleField)
        _editor->focusTitle();
}

bool DocumentEditorPane::isEditable() const
{
    return !_mirror && _editing->hasSession() && _canEdit.value_or(false);
}

DocumentEditorSession* DocumentEditorPane::session() const
{
    return _editing->session();
}

void DocumentEditorPane::setDocument(const Document& document)
{
    Document next = document;
    // Our own save comes back with the hash the session already holds; only someone else's
    // later text differs from it. At the same time too: a change event moves the shown copy's time
    // on without its text, and the read of that change then brings the text.
    const std::optional<QString> base = _editing->baseContentSha256();
    const bool otherText = _editing->hasSession() && document.updatedAt >= _document.updatedAt && document.content
                           && base && document.contentSha256.value_or(contentSha256(*document.content)) != *base;
    if (_editing->hasSession()) {
        next.title = _editing->title();
        next.content = _editing->content();
    }
    _document = next;
    rebuildBody();
    if (otherText && !_editing->hasUnsavedEdits())
        spawn(takeServerCopy(document), "take the document's newer server text");
}

QCoro::Task<bool> DocumentEditorPane::handEditorText()
{
    const AliveGuard alive = _alive.guard();
    auto flushing = _editor->flush();
    const std::optional<QString> text = co_await std::move(flushing);
    if (!alive || !_editing->hasSession())
        co_return false;
    if (text)
        _editing->editContent(*text, this);
    co_return true;
}

QCoro::Task<void> DocumentEditorPane::takeServerCopy(Document document)
{
    const AliveGuard alive = _alive.guard();
    // Keys the editor has not handed over yet count as edits: with any, the text stays the user's
    // and the next save meets the conflict as before.
    auto handing = handEditorText();
    if (!co_await std::move(handing) || !alive || _editing->hasUnsavedEdits())
        co_return;
    auto accepting = _editing->acceptServerCopy(document, editorMarkdownOf(document));
    co_await std::move(accepting);
    if (!alive)
        co_return;
    Document shown = document;
    shown.content = editorMarkdownOf(document);
    _document = shown;
}

void DocumentEditorPane::setLive(bool live)
{
    if (live == _live)
        return;
    _live = live;
    if (!live && _webView) {
        spawn(evict(), "flush the document page's editor before it goes");
        return;
    }
    rebuildBody();
}

QCoro::Task<void> DocumentEditorPane::evict()
{
    const AliveGuard alive = _alive.guard();
    _evicting = true;
    auto flushing = _editor->flush();
    const std::optional<QString> text = co_await std::move(flushing);
    if (!alive)
        co_return;
    if (text)
        _editing->editContent(*text, this);
    _evicting = false;
    rebuildBody();
}

QCoro::Task<void> DocumentEditorPane::flushInto(bool writeDraft)
{
    const AliveGuard alive = _alive.guard();
    auto handing = handEditorText();
    if (!co_await std::move(handing) || !alive)
        co_return;
    if (writeDraft) {
        auto writing = _editing->flush();
        co_await std::move(writing);
    } else {
        auto saving = _editing->saveNow();
        co_await std::move(saving);
    }
}

QCoro::Task<void> DocumentEditorPane::saveNow()
{
    return flushInto(false);
}

QCoro::Task<void> DocumentEditorPane::flushAll()
{
    return flushInto(true);
}

QCoro::Task<void> DocumentEditorPane::reloadFromServer()
{
    const AliveGuard alive = _alive.guard();
    std::optional<Document> fetched;
    try {
        auto reading = _state.read(documentReadsProvider).document(_document.id);
        fetched = co_await std::move(reading);
    } catch (...) {
        logCaughtFailure(documentPageLog(), "reloading the document page");
        if (alive)
            _notices->notify(_notices->kReloadFailed, SnackBarTone::failure, 4000);
        co_return;
    }
    if (!fetched || !alive)
        co_return;
    const QString content = editorMarkdownOf(*fetched);
    if (_editing->hasSession()) {
        auto accepting = _editing->acceptServerCopy(*fetched, content);
        co_await std::move(accepting);
        if (!alive)
            co_return;
    } else {
        _editor->setContent(content);
        _title = fetched->title;
        if (_titleField)
            _titleField->setText(_title);
    }
    Document shown = *fetched;
    shown.content = content;
    _document = shown;
    _state.read(openDocumentsProvider).updateDocument(shown);
    rebuildBody();
    _chrome->syncHeader();
}

void DocumentEditorPane::onSaveState(const SaveState& state)
{
    const QString& conflict = DocumentPageEditing::conflictMessage();
    const bool wasConflict = _saveState.message == conflict;
    _saveState = state;
    if (_chrome->header())
        _chrome->header()->setSaveState(state);
    const bool unsaved = state.status == SaveStatus::saving || state.status == SaveStatus::error
                         || state.status == SaveStatus::waiting;
    _state.read(openDocumentsProvider).markChanged(_document.id, unsaved);
    if (state.message == conflict && !wasConflict)
        _notices->showConflict(*_editing);
    // Told at once and left up while a kill would lose the text; taken down once it is kept.
    const std::optional<QString> unkept = _editing->unkeptNotice();
    if (unkept && !_unkeptTold) {
        _unkeptTold = true;
        _notices->showUnkept(*_editing, *unkept);
    } else if (!unkept && _unkeptTold) {
        _unkeptTold = false;
        _notices->closeUnkeptNotice();
    }
    _bars->syncDuplicateBanner();
}

void DocumentEditorPane::onSaved(const Document& saved)
{
    if (!_editing->hasSession())
        return;
    // Every completed save is a new version for the open history.
    _versions->versionAdded();
    const QString title = _editing->title().trimmed();
    if (!title.isEmpty() && title != saved.title)
        _state.read(openDocumentsProvider).patchDocument(_document.id, [title](const Document& d) {
            return d.copyWith(title);
        });
}

void DocumentEditorPane::onSessionChanged(const void* origin)
{
    if (!_editing->hasSession() || origin == this)
        return;
    if (_editing->title() != _title) {
        _title = _editing->title();
        if (_titleField)
            _titleField->showTitle(_document.id, _title);
        if (_webView)
            buildWebEditor();
        _chrome->syncHeader();
    }
    _editor->setContent(_editing->content());
    if (_readOnly)
        _readOnly->setMarkdown(_editing->content());
}

void DocumentEditorPane::onTitleChanged(const QString& title)
{
    _title = title;
    _chrome->syncHeader();
    _editing->editTitle(title, this);
    if (!title.trimmed().isEmpty())
        _state.read(openDocumentsProvider).patchDocument(_document.id, [title](const Document& d) {
            return d.copyWith(title);
        });
}

void DocumentPageLinks::consumePendingInsert()
{
    auto& pending = _state.read(pendingDocumentInsertProvider);
    const std::optional<PendingDocumentInsert> insert = pending.state();
    if (!insert || insert->documentId != _pane.document().id || !_pane.canEdit())
        return;
    pending.setState(std::nullopt);
    if (_pane.isEditable())
        _pane.editor()->insertNodes(insert->nodes, insert->label);
    else
        _notices.notify(QStringLiteral("Can't add the ") + insert->label.toLower() + QStringLiteral(" to a read-only document."),
               SnackBarTone::failure, 4000);
}

void DocumentPageLinks::pushComments(const DocCommentsState& state)
{
    QList<EditorCommentHighlight> highlights;
    highlights.reserve(state.threads.size());
    for (const DocCommentThread& thread : state.threads)
        highlights.append({thread.id, thread.anchor, thread.isResolved()});
    _pane.editor()->setComments(highlights);
}

QCoro::Task<void> DocumentPageLinks::startComment(Json anchor, QString excerpt)
{
    if (!_commentsOn)
        co_return;
    const AliveGuard alive = _pageAlive;
    QPointer<DocumentEditorPane> self(&_pane);
    const QString id = _pane.document().id;
    auto composing = showCommentComposer(&_pane, _state, std::move(anchor), id, std::move(excerpt), _pane.document().teamId);
    const std::optional<DocCommentThread> thread = co_await std::move(composing);
    if (!alive || !thread)
        co_return;
    _state.read(docCommentsProvider(id)).add(*thread);
    if (!thread->chatRoomId.isEmpty()) {
        auto opening = openCommentThreadRoom(self.data(), _state, thread->chatRoomId);
        co_await std::move(opening);
    }
}

void DocumentPageLinks::openThread(const QString& threadId)
{
    if (!_commentsOn)
        return;
    for (const DocCommentThread& thread : _state.read(docCommentsProvider(_pane.document().id)).state().threads) {
        if (thread.id == threadId && !thread.chatRoomId.isEmpty()) {
            spawn(openCommentThreadRoom(&_pane, _state, thread.chatRoomId), "open a comment's room");
            return;
        }
    }
}

void DocumentPageNotices::showConflict(const DocumentPageEditing& editing)
{
    if (!editing.hasSession())
        return;
    const std::optional<QString> refused = editing.refusedText();
    const std::optional<QString> text = editing.conflict() && refused ? refused : editing.content();
    SnackBarRequest request;
    request.text = DocumentPageEditing::conflictMessage();
    request.tone = SnackBarTone::failure;
    request.durationMs = kConflictNoticeMs;
    if (text) {
        QPointer<DocumentPageNotices> self(this);
        request = keptTextSnackRequest(request.text, *text, kConflictNoticeMs, [self](bool copied) {
            if (self)
                self->toldCopy(copied);
        });
    }
    if (_showSnack) {
        _showSnack(std::move(request));
    } else if (SnackBarHost* host = SnackBarHost::forWidget(&_page)) {
        closeConflictNotice();
        _conflictHost = host;
        _conflictNotice = host->show(std::move(request));
    }
}

void DocumentPageNotices::showUnkept(const DocumentPageEditing& editing, const QString& notice)
{
    QPointer<DocumentPageNotices> self(this);
    SnackBarRequest request = keptTextSnackRequest(notice, QString(), 0, {});
    // The text goes on growing while the disk is full: the copy is of what the page holds then.
    QPointer<const DocumentPageEditing> source(&editing);
    request.onAction = [self, source] {
        if (self && source)
            self->copyKeptText(source->content());
    };
    if (_showSnack) {
        _showSnack(std::move(request));
    } else if (SnackBarHost* host = SnackBarHost::forWidget(&_page)) {
        closeUnkeptNotice();
        _unkeptHost = host;
        _unkeptNotice = host->show(std::move(request));
    }
}

void DocumentPageNotices::closeUnkeptNotice()
{
    if (_unkeptHost && _unkeptNotice)
        _unkeptHost->dismiss(_unkeptNotice);
    _unkeptHost = nullptr;
    _unkeptNotice = 0;
}

void DocumentPageNotices::closeConflictNotice()
{
    if (_conflictHost && _conflictNotice)
        _conflictHost->dismiss(_conflictNotice);
    _conflictHost = nullptr;
    _conflictNotice = 0;
}

void DocumentEditorPane::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Leaving the document (another section, another page) takes its notice along; a window
    // minimised is no leaving.
    if (!event->spontaneous()) {
        _notices->closeConflictNotice();
        _notices->closeUnkeptNotice();
        _unkeptTold = false;
    }
}

void DocumentPageNotices::copyKeptText(const QString& text)
{
    toldCopy(copyKeptTextToClipboard(text));
}

void DocumentPageNotices::toldCopy(bool copied)
{
    notify(copied ? kCopied : kCopyFailed, copied ? SnackBarTone::success : SnackBarTone::failure, 2000);
}

void DocumentPageNotices::notify(const QString& text, SnackBarTone tone, qint64 durationMs)
{
    if (_showSnack) {
        SnackBarRequest request;
        request.text = text;
        request.tone = tone;
        request.durationMs = durationMs;
        _showSnack(std::move(request));
        return;
    }
    if (tone == SnackBarTone::failure) {
        showEditorToast(&_page, text, QStringLiteral("error"));
        return;
    }
    if (SnackBarHost* host = SnackBarHost::forWidget(&_page)) {
        SnackBarRequest request;
        request.text = text;
        request.tone = tone;
        request.durationMs = durationMs;
        host->show(std::move(request));
    }
}

QString DocumentEditorPane::startingMarkdown() const
{
    return _editing->hasSession() ? _editing->content() : editorMarkdownOf(_document);
}

void DocumentEditorPane::rebuildBody()
{
    _bars->syncDraftBody();
    const bool web = _webSupported && _ready && (_live || _evicting);
    if (web) {
        if (_readOnly) {
            delete _readOnly;
            _readOnly = nullptr;
        }
        buildWebEditor();
        _versions->syncPreview();
        return;
    }
    if (_webView) {
        delete _webView;
        _webView = nullptr;
    }
    if (!_readOnly) {
        _readOnly =
            new EditorMarkdownPlaceholder(startingMarkdown(), !_overviewArea->shown(), kDocumentPageBodyPadding, true, _pageColumn);
        _readOnly->setObjectName(QStringLiteral("document-page-read-only"));
        connect(_readOnly, &EditorMarkdownPlaceholder::linkTapped, _links.get(), &DocumentPageLinks::openLinkTarget);
        addBody(_readOnly);
    } else {
        _readOnly->setMarkdown(startingMarkdown());
    }
    _versions->syncPreview();
}

void DocumentPageBars::rebuildDraftBanner()
{
    if (!_pane._persisted || !_pane._editing->hasAccount() || _pane._editing->userId().isEmpty() || _pane._inputs.embedded)
        return;
    delete _draftBanner;
    EntityDraftBannerBinding::Options options;
    options.entityId = documentDraftEntityId(_pane._document.id);
    options.canEdit = _pane.isEditable();
    // A filed draft changed the stored document: every page of it takes the server's copy.
    QPointer<DocumentEditorPane> self(&_pane);
    options.onPublished = [self] {
        if (self)
            spawn(self->reloadFromServer(), "reload the document page after a filed draft");
    };
    _draftBanner = makeEntityDraftBanner(_pane._state, std::move(options), &_pane);
    _draftBanner->setObjectName(QStringLiteral("document-page-draft-banner"));
    _draftSlot->addWidget(_draftBanner);
    _pane.versions().syncPreview();
}

void DocumentPageLinks::navigate(const QString& kind, const QString& id, const QString& rest)
{
    if (kind == QLatin1String("task")) {
        navigateFromEditor(&_pane, kind, id, rest);
        return;
    }
    spawn(openLibraryDocument(&_pane, _state, id, documentPaneOf(_state, _pane.document().id)), "open a linked page");
}

void DocumentPageLinks::openLinkTarget(const QString& target)
{
    static const QRegularExpression reference(QStringLiteral("^(task|doc|document):([^#?/]+)(.*)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch m = reference.match(target); m.hasMatch()) {
        const bool task = m.captured(1).compare(QLatin1String("task"), Qt::CaseInsensitive) == 0;
        navigate(task ? QStringLiteral("task") : QStringLiteral("document"),
                 QUrl::fromPercentEncoding(m.captured(2).toUtf8()), m.captured(3));
        return;
    }
    if (!openWebLink(target))
        qCWarning(documentPageLog) << "[DocumentPage] a link could not be opened";
}

void DocumentEditorPane::buildWebEditor()
{
    const bool editable = isEditable();
    WebEditorConfig config;
    config.controller = _editor;
    config.mode = EditorMode::document;
    config.entityId = _document.id;
    config.initialMarkdown = startingMarkdown();
    QPointer<DocumentPageEditing> editing(_editing.get());
    const QString starting = config.initialMarkdown;
    config.latestMarkdown = [editing, starting] {
        return std::optional<QString>(editing && editing->hasSession() ? editing->content() : starting);
    };
    config.editable = editable;
    config.features.mentions = editable;
    config.features.upload = editable;
    config.features.comments = _links->commentsOn();
    config.teamId = _document.teamId;
    config.onChanged = [this](const QString& text) { _editing->editContent(text, this); };
    config.onSaveNow = [this] {
        if (_editing->hasSession())
            spawn(_editing->saveNow(), "save the document page at the editor's request");
    };
    if (editable) {
        const QString id = _document.id;
        QPointer<StateContainer> state(&_state);
        config.onUploadImage = [state, id](QString name, QString mime, QByteArray bytes) -> QCoro::Task<QString> {
            if (!state)
                throw EditorUploadError(QStringLiteral("The window is gone"));
            auto uploading = uploadEditorDocumentImage(*state, id, std::move(name), std::move(mime), std::move(bytes));
            co_return co_await std::move(uploading);
        };
    }
    if (_links->commentsOn())
        config.onStartComment = [this](const Json& anchor, const QString& excerpt) {
            spawn(_links->startComment(anchor, excerpt), "start a comment on the document page");
        };
    config.onCommentClicked = [this](const QString& threadId) { _links->openThread(threadId); };
    config.onOrphanedComments = [this](const QStringList& ids) {
        if (_links->commentsOn())
            _state.read(docCommentsProvider(_document.id)).setOrphaned(ids);
    };
    config.onNavigate = [this](const QString& kind, const QString& id, const QString& rest) { _links->navigate(kind, id, rest); };
    if (_document.isPrototype())
        config.prototypeDocumentId = _document.id;
    // The overview's title has its own field above the header.
    if (!_overviewArea->shown()) {
        config.title = _title;
        if (editable)
            config.onTitleChanged = [this](const QString& title) { onTitleChanged(title); };
    }
    config.toolbar = !_document.isCollection() && !_inputs.embedded;
    config.compact = _inputs.embedded;
    config.placeholder = _inputs.placeholder;
    config.minHeight = _overviewArea->shown() ? 64 : 96;
    // In the overview the editor grows with its text inside the page's one scrolling column.
    config.autoHeight = _overviewArea->shown();
    config.padding = kDocumentPageBodyPadding;
    if (_webView) {
        _webView->setConfig(std::move(config));
        return;
    }
    _webView = new WebEditorView(std::move(config), WebEditorServices::forWindow(_state), _pageColumn);
    _webView->setObjectName(QStringLiteral("editor-") + _document.id + QStringLiteral("-fill"));
    addBody(_webView);
}

void DocumentPageOverview::buildOverviewBody(QVBoxLayout* column, QWidget* agentHolder, std::function<void()> share)
{
    auto* scroll = new QScrollArea(_pane.pageColumn());
    scroll->setObjectName(QStringLiteral("document-page-overview"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    _overviewColumn = new QVBoxLayout(content);
    _overviewColumn->setContentsMargins(0, 0, 0, kDocumentOverviewBottomClearance);
    _overviewColumn->setSpacing(0);
    if (EntityTitleField* title = _pane.titleField()) {
        // In the page's reading margins, like the text below it.
        auto* titled = new QWidget(content);
        titled->setObjectName(QStringLiteral("document-page-overview-title"));
        auto* titleLine = new QVBoxLayout(titled);
        titleLine->setContentsMargins(kDocumentPageBodyPadding.left(), kDocumentPageBodyPadding.top(),
                                      kDocumentPageBodyPadding.right(), 8);
        title->setParent(titled);
        titleLine->addWidget(title);
        _overviewColumn->addWidget(titled);
    }
    const std::shared_ptr<const DocumentOverviewViews> views = _state.read(documentOverviewViewsProvider).state();
    if (QWidget* header = views && views->header ? views->header(_state, _pane.document(), std::move(share), content)
                                                 : nullptr) {
        header->setContentsMargins(kDocumentPageBodyPadding.left(), 0, kDocumentPageBodyPadding.right(), 0);
        _overviewColumn->addWidget(header);
    }
    // A process page's panel stands under the header, inside the column.
    auto* processHolder = new QWidget(content);
    _overviewProcessSlot = new QVBoxLayout(processHolder);
    _overviewProcessSlot->setContentsMargins(0, 0, 0, 0);
    _overviewProcessSlot->setSpacing(0);
    _overviewColumn->addWidget(processHolder);
    // Then the coding agent's strip, and the text below it.
    if (agentHolder) {
        agentHolder->setParent(content);
        _overviewColumn->addWidget(agentHolder);
    }
    QWidget* overview = views && views->body ? views->body(_state, _pane.document(), content) : new QWidget(content);
    overview->setObjectName(QStringLiteral("overview-") + _pane.document().id);
    _collectionOverview = overview;
    // In the page's reading margins, like the text above it.
    auto* held = new QWidget(content);
    auto* holder = new QVBoxLayout(held);
    holder->setContentsMargins(kDocumentPageBodyPadding.left(), 16, kDocumentPageBodyPadding.right(), 0);
    overview->setParent(held);
    holder->addWidget(overview);
    _overviewHolder = held;
    _overviewColumn->addWidget(held);
    _overviewColumn->addStretch(1);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    _overviewScroll = scroll;
    column->addWidget(scroll, 1);
}

void DocumentPageOverview::buildEvidence(QVBoxLayout* column)
{
    auto* scroll = new DocumentEvidenceScroll(_pane.pageColumn());
    scroll->setObjectName(QStringLiteral("document-page-evidence"));
    // In a holder: a gallery with nothing to show hides itself, and the holder then has no height.
    auto* content = new QWidget;
    auto* holder = new QVBoxLayout(content);
    holder->setContentsMargins(0, 0, 0, 0);
    _evidence = new QaEvidenceGallery(_state, _pane.document().id, QMargins(48, 8, 48, 16), true, content);
    holder->addWidget(_evidence);
    scroll->setContent(content);
    _evidenceArea = scroll;
    column->addWidget(scroll);
    syncEvidenceHeight();
}

bool DocumentPageOverview::placeText(QWidget* body)
{
    if (!_overviewColumn)
        return false;
    _overviewColumn->insertWidget(_overviewColumn->indexOf(_overviewHolder), body, 0);
    return true;
}

void DocumentPageOverview::setOwnBodyVisible(bool visible)
{
    if (_evidenceArea)
        _evidenceArea->setVisible(visible);
    if (_overviewScroll)
        _overviewScroll->setVisible(visible);
}

void DocumentEditorPane::addBody(QWidget* body)
{
    // In the overview the text stands between the header and the overview, as tall as it is.
    if (body != _versions->previewBody() && body != _bars->_draftBody && _overviewArea->placeText(body))
        return;
    const int evidenceAt = _overviewArea->evidenceArea() ? _column->indexOf(_overviewArea->evidenceArea()) : -1;
    if (evidenceAt < 0)
        _column->addWidget(body, 1);
    else
        _column->insertWidget(evidenceAt, body, 1);
}

void DocumentPageOverview::syncEvidenceHeight()
{
    if (!_evidenceArea)
        return;
    const QWidget* win = _pane.window();
    const int windowHeight = win ? win->height() : _pane.height();
    _evidenceArea->setMaximumHeight(static_cast<int>(windowHeight * kEvidenceHeightShare));
    _evidenceArea->updateGeometry();
}

void DocumentEditorPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _overviewArea->syncEvidenceHeight();
}

std::optional<AccessTarget> DocumentPageChrome::accessTarget() const
{
    if (!_pane.isPersisted())
        return std::nullopt;
    AccessTarget target;
    target.resourceType = ResourceType::Document;
    target.resourceId = _pane.document().id;
    target.title = _pane.title().trimmed().isEmpty() ? _pane.document().title : _pane.title();
    target.teamId = _pane.document().teamId;
    return target;
}

std::pair<QString, QString> DocumentPageChrome::exportSource() const
{
    const QString title = _pane.title().trimmed().isEmpty() ? _pane.document().title : _pane.title();
    const QString text = _p.editing->hasSession() ? _p.editing->content() : editorMarkdownOf(_pane.document());
    return {title, text};
}

DocumentPageHeaderInputs DocumentPageChrome::headerInputs() const
{
    DocumentPageHeaderInputs inputs;
    inputs.document = _pane.document();
    inputs.title = _pane.title();
    inputs.persisted = _pane.isPersisted();
    if (_pane.versions().preview())
        inputs.snapshotTitle = _pane.versions().preview()->snapshotTitle().value_or(_pane.document().title);
    inputs.hasSession = _p.editing->hasSession();
    inputs.saveState = _pane.saveState();
    inputs.historyOpen = _pane.versions().historyShown();
    inputs.openingDiscussion = _openingDiscussion;
    inputs.commentsOn = _pane.links().commentsOn();
    inputs.linked = _linkedState;
    inputs.accessTarget = accessTarget();
    inputs.onClose = _p.inputs.onClose;
    inputs.hostActions = _p.inputs.headerActions;
    return inputs;
}

void DocumentPageChrome::syncHeader()
{
    if (_header)
        _header->setInputs(headerInputs());
}

void DocumentPageChrome::sharePage()
{
    // The column shows the access beside the page when it can.
    if (_linkedState.onShowAccess) {
        _linkedState.onShowAccess();
        return;
    }
    if (std::optional<AccessTarget> target = accessTarget())
        spawn(showAccessSheet(&_pane, _p.state, std::move(*target)), "share the document page");
}

void DocumentPageChrome::buildFrame(QWidget* area)
{
    auto* outer = static_cast<QVBoxLayout*>(_pane.layout());
    if (_p.inputs.embedded) {
        outer->addWidget(area);
        return;
    }
    QPointer<DocumentEditorPane> self(&_pane);
    QPointer<DocumentPageChrome> chrome(this);
    StateContainer* state = &_p.state;
    DocumentPageHeaderActions actions;
    actions.retrySave = [chrome] {
        if (chrome)
            chrome->retrySave();
    };
    actions.toggleHistory = [self] {
        if (self)
            self->versions().toggleHistory();
    };
    actions.openDiscussion = [chrome] {
        if (chrome)
            spawn(chrome->openDiscussion(), "open the document's discussion");
    };
    actions.share = [chrome] {
        if (chrome)
            chrome->sharePage();
    };
    actions.exportSource = [self]() -> std::pair<QString, QString> {
        return self ? self->chrome().exportSource() : std::pair<QString, QString>{};
    };
    actions.duplicate = [self, state] {
        if (self)
            spawn(duplicateDocument(self.data(), *state, self->document()), "copy the document page");
    };
    actions.remove = [self, state] {
        if (self)
            spawn(deleteDocument(self.data(), *state, self->document()), "delete the document page");
    };
    actions.exportDeps = _p.inputs.exportDeps;
    _header = new DocumentPageHeader(_p.state, headerInputs(), std::move(actions));

    _linkedController = new LinkedColumnController(&_pane);
    LinkedColumnPageConfig config;
    if (_p.inputs.linkedColumn) {
        config = _p.inputs.linkedColumn(_linkedController);
    } else {
        config.controller = _linkedController;
        config.subjectKey = QStringLiteral("document:") + _pane.document().id;
        config.title = QStringLiteral("Linked work");
    }
    config.header = [chrome](const LinkedColumnState& column) -> QWidget* {
        if (!chrome)
            return nullptr;
        chrome->_linkedState = column;
        chrome->syncHeader();
        return chrome->_header;
    };
    config.body = [body = QPointer<QWidget>(area)](const LinkedColumnState&) -> QWidget* { return body.data(); };
    config.enabled = false; // known once the page stands in its host
    _frame = new LinkedColumnPage(_p.state, std::move(config), &_pane);
    outer->addWidget(_frame);
    listen(_p.state.read(linkedWorkAvailableProvider), this, [this](bool) { syncFrame(); });
    QTimer::singleShot(0, this, [this] { syncFrame(); });
}

void DocumentPageChrome::syncFrame()
{
    if (!_frame)
        return;
    const bool enabled = _p.inputs.showLinkedWork && _p.inputs.linkedColumn && _pane.isPersisted() && !_pane.versions().historyShown()
                         && _p.state.read(linkedWorkAvailableProvider).state() && !LinkedColumnItemControls::inItem(&_pane);
    _frame->setColumnEnabled(enabled);
    const LinkedColumnState column = _frame->columnState();
    if (column.available != _linkedState.available || column.open != _linkedState.open) {
        _linkedState = column;
        syncHeader();
    } else {
        // Its actions speak to the frame as it is now.
        _linkedState = column;
    }
}

void DocumentPageChrome::retrySave()
{
    if (!_p.editing->hasSession())
        return;
    if (_pane.saveState().message == DocumentPageEditing::conflictMessage()) {
        spawn(_pane.reloadFromServer(), "reload the document page after a conflict");
        return;
    }
    spawn(_p.editing->retry(), "retry the document page's save");
}

QCoro::Task<void> DocumentPageChrome::openDiscussion()
{
    if (_openingDiscussion || !_pane.isPersisted())
        co_return;
    const AliveGuard alive = _p.alive;
    _openingDiscussion = true;
    syncHeader();
    const QString id = _pane.document().id;
    bool failed = false;
    try {
        auto opening = openDocumentDiscussionRoom(QPointer<QWidget>(&_pane), _p.state, id);
        co_await std::move(opening);
    } catch (const std::exception& error) {
        qCWarning(documentPageLog).noquote() << "openDiscussionRoom(" + id + ") failed: " + QString::fromUtf8(error.what());
        failed = true;
    } catch (...) {
        qCWarning(documentPageLog).noquote() << "openDiscussionRoom(" + id + ") failed: unknown error";
        failed = true;
    }
    if (!alive)
        co_return;
    if (failed)
        _p.notices.notify(kDiscussionFailed, SnackBarTone::failure, 4000);
    _openingDiscussion = false;
    syncHeader();
}

void DocumentPageHistory::toggleHistory()
{
    if (!_pane.isPersisted())
        return;
    _showHistory = !_showHistory;
    if (!_showHistory)
        _preview.reset();
    syncHistory();
    syncPreview();
    _pane.chrome().syncFrame();
    _pane.chrome().syncHeader();
}

void DocumentPageHistory::setPreview(std::optional<HistoryEntry> entry)
{
    _preview = std::move(entry);
    syncPreview();
    _pane.chrome().syncHeader();
}

void DocumentPageHistory::syncHistory()
{
    if (!_showHistory) {
        delete _historyPane;
        _historyPane = nullptr;
        _history = nullptr;
        delete _divider;
        _divider = nullptr;
        _historyDocked = false;
        _pane.pageColumn()->show();
        return;
    }
    if (!_history) {
        QPointer<DocumentEditorPane> self(&_pane);
        QPointer<DocumentPageHistory> versions(this);
        DocHistoryPanelConfig config;
        config.entityKey = QStringLiteral("DOC_") + _pane.document().id;
        config.reloadCounter = _historyEpoch;
        config.calls = _p.inputs.historyCalls;
        config.onPreview = [versions](const HistoryEntry& entry) {
            if (versions)
                versions->setPreview(entry);
        };
        config.onRestored = [self, versions] {
            if (!self || !versions)
                return;
            versions->setPreview(std::nullopt);
            spawn(self->reloadFromServer(), "reload the document page after a restore");
        };
        _history = new DocHistoryPanel(_p.state, std::move(config));
        _history->setObjectName(QStringLiteral("document-page-history"));
        _divider = new DocumentPageDivider(_pane.pageColumn()->parentWidget());
        _historyPane = new ResizablePane(_history, PaneWidth::sidePanel(), &_p.state.read(paneWidthProvider), true, _pane.pageColumn()->parentWidget());
        _historyPane->setObjectName(QStringLiteral("document-page-history-pane"));
        auto* row = static_cast<QHBoxLayout*>(_pane.pageColumn()->parentWidget()->layout());
        row->addWidget(_divider);
        row->addWidget(_historyPane);
    } else {
        _history->setSource(QStringLiteral("DOC_") + _pane.document().id, _historyEpoch);
    }
    layoutHistory();
}

void DocumentPageHistory::layoutHistory()
{
    if (!_historyPane)
        return;
    const QWidget* win = _pane.window();
    const double windowWidth = win ? win->width() : _pane.width();
    const PaneWidthNotifier& widths = _p.state.read(paneWidthProvider);
    const double preferred = widths.widthFor(PaneWidth::sidePanel(), windowWidth, false);
    const int capped = static_cast<int>(widths.widthFor(PaneWidth::sidePanel(), windowWidth, true));
    const int available = _pane.pageColumn()->parentWidget()->width();
    _historyDocked = available >= preferred + kHistoryDockExtra;
    if (_historyDocked) {
        _pane.pageColumn()->show();
        _divider->show();
        _historyPane->setMinimumWidth(0);
        _historyPane->setFixedWidth(std::min(capped, std::max(0, available - 1)));
        _historyPane->show();
    } else {
        // Too narrow to stand beside it: the history takes the body's place.
        _pane.pageColumn()->hide();
        _divider->hide();
        _historyPane->setMinimumWidth(0);
        _historyPane->setMaximumWidth(QWIDGETSIZE_MAX);
        _historyPane->show();
    }
}

bool DocumentEditorPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _area && event->type() == QEvent::Resize) {
        _versions->layoutHistory();
        _overviewArea->syncEvidenceHeight();
    }
    return QWidget::eventFilter(watched, event);
}

void DocumentPageHistory::syncPreview()
{
    const bool previewing = _preview.has_value();
    // An old version hides every bar but its own; a bar that hides itself stays hidden after.
    for (QWidget* holder : _pane.bars().barHolders())
        holder->setVisible(!previewing);
    // A pending draft stands in the body's place.
    QWidget* draft = _pane.bars().draftBody();
    const bool plainBody = !previewing && !draft;
    if (draft)
        draft->setVisible(!previewing);
    _p.showOwnBody(plainBody);
    const QString key = previewing ? QStringLiteral("preview-") + _preview->id : QString();
    if (_previewBody && (!previewing || _previewBody->objectName() != key)) {
        delete _previewBody;
        _previewBody = nullptr;
    }
    if (!previewing) {
        delete _previewBanner;
        _previewBanner = nullptr;
        return;
    }
    if (!_previewBanner) {
        auto* strip = new DocumentPageStrip;
        strip->setObjectName(QStringLiteral("document-preview-banner"));
        auto* row = new QHBoxLayout(strip);
        row->setContentsMargins(16, 6, 12, 6);
        row->setSpacing(8);
        auto* icon = new AppIconButton(kPreviewGlyph, QString(), strip);
        icon->setInteractionEnabled(false);
        row->addWidget(icon);
        auto* text = new QLabel(strip);
        text->setObjectName(QStringLiteral("document-preview-banner-text"));
        row->addWidget(text, 1);
        auto* back = new AppButton(QStringLiteral("Back to editing"), strip);
        back->setObjectName(QStringLiteral("document-preview-back"));
        back->setVariant(AppButtonVariant::ghost);
        back->setIcon(kPreviewCloseGlyph);
        connect(back, &AppInteraction::tapped, this, [this] { setPreview(std::nullopt); });
        row->addWidget(back);
        _previewBanner = strip;
        _previewSlot->addWidget(strip);
    }
    if (auto* text = _previewBanner->findChild<QLabel*>(QStringLiteral("document-preview-banner-text")))
        text->setText(QStringLiteral("Viewing version ") + QString::number(_preview->versionNumber.value_or(0)));
    if (_previewBody)
        return;
    const QString body = _preview->snapshotBody().value_or(QString());
    if (_p.webSupported) {
        WebEditorConfig config;
        config.controller = _previewEditor;
        config.mode = EditorMode::document;
        config.entityId = key;
        config.initialMarkdown = body;
        config.editable = false;
        config.onChanged = [](const QString&) {};
        config.autoHeight = false;
        config.compact = false;
        config.toolbar = false;
        config.minHeight = 96;
        config.padding = QMargins(24, 24, 24, 24);
        _previewBody = new WebEditorView(std::move(config), WebEditorServices::forWindow(_p.state), _pane.pageColumn());
    } else {
        _previewBody = new EditorMarkdownPlaceholder(body, true, QMargins(24, 24, 24, 24), true, _pane.pageColumn());
    }
    _previewBody->setObjectName(key);
    _p.addBody(_previewBody);
}

} // namespace tolvik
