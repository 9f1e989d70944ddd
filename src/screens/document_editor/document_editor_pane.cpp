#include "screens/document_editor/document_editor_pane.h"

#include "core/document_editor/editor_records.h"
#include "core/links/desktop_links.h"
#include "core/document_editor/web_editor_controller.h"
#include "models/documents/doc_comment_thread.h"
#include "models/linked_work/entity_draft.h"
#include "models/documents/document_page_text.h"
#include "models/documents/source_mirror.h"
#include "providers/documents/doc_comment_watch.h"
#include "providers/documents/document_actions.h"
#include "providers/documents/document_editor_binding.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/editor/editor_lookups.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/sync/connectivity_notifier.h"
#include "screens/document_editor/doc_comments.h"
#include "screens/document_editor/web_editor_view.h"
#include "screens/documents/open_library_document.h"
#include "screens/drafts/entity_draft_banner_binding.h"
#include "services/documents/document_draft_store.h"
#include "services/documents/document_editor_session.h"
#include "services/documents/document_service.h"
#include "services/editor/editor_host_service.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "widgets/document_editor/editor_markdown_placeholder.h"
#include "widgets/document_editor/entity_title_field.h"
#include "widgets/drafts/entity_draft_banner.h"
#include "widgets/editor/editor_host_actions.h"
#include "widgets/web/web_editor_hosting.h"

#include <QClipboard>
#include <QRegularExpression>
#include <QUrl>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(documentPageLog, "tolvik.document_page")

const QMargins kDocumentPageBodyPadding(48, 24, 48, 48);

} // namespace

DocumentEditorPane::DocumentEditorPane(StateContainer& state, DocumentEditorPaneInputs inputs, QWidget* parent)
    : QWidget(parent)
    , _state(state)
    , _inputs(std::move(inputs))
    , _document(_inputs.document)
    , _live(_inputs.live)
{
    setObjectName(QStringLiteral("document-editor-pane"));
    // A click on the page's ground keeps Ctrl+S within it.
    setFocusPolicy(Qt::ClickFocus);
    _editor = new WebEditorController(this);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);

    // 1. The app going inactive and quitting both flush.
    _lifecycle.append(connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s != Qt::ApplicationActive)
            spawn(flushAll(), "flush the document page when inactive");
    }));
    _lifecycle.append(
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { spawn(flushAll(), "flush the document page at quit"); }));

    _persisted = isPersistedDocumentId(_document.id);
    _mirror = sourceMirrorOf(_document).has_value();
    _account = sessionOf(_state);
    if (_account)
        _userId = _account->userId();

    // 3. The open-editor registry: this page's flush stands for the document's draft.
    if (_account) {
        QPointer<DocumentEditorPane> self(this);
        _flush = std::make_shared<std::function<QCoro::Task<void>()>>([self]() -> QCoro::Task<void> {
            if (self)
                co_await self->flushAll();
        });
        documentEditorFlushesOf(*_account).add(_document.id, _flush);
    }

    // 4. The shared session.
    if (_persisted && _account && !_userId.isEmpty() && !_mirror)
        openSession(*_account);
    else
        _ready = true;

    // 5.
    _title = _session ? _session->title() : _document.title;

    ProcessContext* process = _state.process();
    _webSupported = webEditorSupportedFor(process ? process->webEditors : nullptr);
    if (!_webSupported) {
        _titleField = new EntityTitleField(_document.id, _title, QStringLiteral("Untitled"), false, nullptr, this);
        _titleField->setObjectName(QStringLiteral("document-page-title"));
        connect(_titleField, &EntityTitleField::textEdited, this, &DocumentEditorPane::onTitleChanged);
        // The title stands in the body's reading column.
        auto* titleRow = new QVBoxLayout;
        titleRow->setContentsMargins(kDocumentPageBodyPadding.left(), kDocumentPageBodyPadding.top(),
                                     kDocumentPageBodyPadding.right(), 0);
        titleRow->addWidget(_titleField);
        _column->addLayout(titleRow);
    }

    rebuildDraftBanner();

    // 6. Comment highlights follow the document's threads.
    if (_persisted && _account && !_userId.isEmpty()) {
        _commentsOn = true;
        listen(_state.read(docCommentsProvider(_document.id)), this,
               [this](const DocCommentsState& comments) { pushComments(comments); }, true);
    }

    listen(_state.read(pendingDocumentInsertProvider), this,
           [this](const std::optional<PendingDocumentInsert>&) { consumePendingInsert(); });

    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_S), QKeySequence(Qt::META | Qt::Key_S)}) {
        auto* save = new QShortcut(keys, this);
        save->setContext(Qt::WidgetWithChildrenShortcut);
        save->setAutoRepeat(true);
        connect(save, &QShortcut::activated, this, [this] { spawn(saveNow(), "save the document page now"); });
    }

    rebuildBody();

    // 7. After the first frame.
    QTimer::singleShot(0, this, [this] {
        if (_persisted && _account)
            spawn(_state.read(documentActionsProvider).updateLastAccessed(_document.id),
                  "report the document page as opened");
        spawn(resolveAccess(), "resolve the document page's edit right");
    });
}

DocumentEditorPane::~DocumentEditorPane()
{
    _alive.invalidate();
    for (const QMetaObject::Connection& connection : _lifecycle)
        disconnect(connection);
    // The view detaches from the controller as it goes, so it goes first.
    delete _webView;
    _webView = nullptr;
    // The account may have gone before the page: its registry and sessions went with it.
    const bool sameAccount = _account && sessionOf(_state) == _account;
    if (sameAccount && _flush)
        documentEditorFlushesOf(*_account).remove(_document.id, _flush);
    if (_session) {
        disconnect(_session, nullptr, this, nullptr);
        if (sameAccount)
            spawn(closeDocumentEditorSession(_state, *_session).then([](bool) {}), "close the document page's session");
    }
}

void DocumentEditorPane::openSession(AccountSession&)
{
    _session = openDocumentPageSession(_state, _document);
    if (!_session) {
        _ready = true;
        return;
    }
    connect(_session, &DocumentEditorSession::saveStateChanged, this, &DocumentEditorPane::onSaveState);
    connect(_session, &DocumentEditorSession::documentSaved, this, &DocumentEditorPane::onSaved);
    connect(_session, &DocumentEditorSession::changed, this, &DocumentEditorPane::onSessionChanged);
    _wasOnline = _state.read(connectivityProvider).state();
    listen(_state.read(connectivityProvider), this, [this](bool online) {
        const bool back = online && !_wasOnline;
        _wasOnline = online;
        if (back && _session)
            spawn(_session->resendUnsaved(), "resend the document page's unsaved text");
    });
    spawn(restoreDraft(), "restore the document page's draft");
}

QCoro::Task<void> DocumentEditorPane::restoreDraft()
{
    const AliveGuard alive = _alive.guard();
    bool restored = false;
    try {
        auto restoring = _session->restoreDraft();
        restored = co_await std::move(restoring);
    } catch (...) {
        logCaughtFailure(documentPageLog(), "restoring the document page's draft");
    }
    if (!alive)
        co_return;
    if (restored && _session && _session->conflict())
        showConflict();
    if (restored && _session) {
        _title = _session->title();
        if (_titleField)
            _titleField->setText(_title);
    }
    _ready = true;
    rebuildBody();
    Q_EMIT readyChanged();
}

bool DocumentEditorPane::isOwner() const
{
    const QString owner =
        _document.userId && !_document.userId->isEmpty() ? *_document.userId : _document.createdBy;
    return !_userId.isEmpty() && owner == _userId;
}

QCoro::Task<void> DocumentEditorPane::resolveAccess()
{
    const AliveGuard alive = _alive.guard();
    if (!_persisted || !_account || _userId.isEmpty()) {
        setCanEdit(false);
        co_return;
    }
    if (isOwner()) {
        setCanEdit(true);
        consumePendingInsert();
        co_return;
    }
    AccountSession* account = _account;
    const QString id = _document.id;
    try {
        auto reading = cachedDocumentAccess(*account, id);
        const std::optional<CachedDocumentAccess> cached = co_await std::move(reading);
        if (alive && cached && !_canEdit)
            setCanEdit(cached->canEdit);
    } catch (...) {
        logCaughtFailure(documentPageLog(), "reading the cached document right");
    }
    if (!alive || sessionOf(_state) != account)
        co_return;
    auto asking = _state.read(documentServiceProvider).service().getAccess(id);
    const DocumentAccess access = co_await std::move(asking);
    if (!alive)
        co_return;
    if (access.outcome == DocumentAccess::Outcome::ok) {
        setCanEdit(access.canEdit);
        if (sessionOf(_state) == account) {
            try {
                auto saving = cacheDocumentAccess(*account, id, {access.canEdit, access.canManage});
                co_await std::move(saving);
            } catch (...) {
                logCaughtFailure(documentPageLog(), "caching the document right");
            }
            if (!alive)
                co_return;
        }
    } else if (!_canEdit) {
        setCanEdit(false);
    }
    consumePendingInsert();
}

void DocumentEditorPane::setCanEdit(bool canEdit)
{
    if (_canEdit == canEdit)
        return;
    _canEdit = canEdit;
    if (_titleField)
        _titleField->setEnabledForEditing(isEditable());
    rebuildDraftBanner();
    rebuildBody();
    Q_EMIT editRightChanged();
}

bool DocumentEditorPane::isEditable() const
{
    return !_mirror && _session && _canEdit.value_or(false);
}

DocumentEditorSession* DocumentEditorPane::session() const
{
    return _session.data();
}

void DocumentEditorPane::setDocument(const Document& document)
{
    Document next = document;
    if (_session) {
        next.title = _session->title();
        next.content = _session->content();
    }
    _document = next;
    rebuildBody();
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
    if (text && _session)
        _session->editContent(*text, this);
    _evicting = false;
    rebuildBody();
}

QCoro::Task<void> DocumentEditorPane::flushInto(bool writeDraft)
{
    const AliveGuard alive = _alive.guard();
    auto flushing = _editor->flush();
    const std::optional<QString> text = co_await std::move(flushing);
    if (!alive || !_session)
        co_return;
    if (text)
        _session->editContent(*text, this);
    QPointer<DocumentEditorSession> session = _session;
    if (writeDraft) {
        auto writing = session->flush();
        co_await std::move(writing);
    } else {
        auto saving = session->saveNow();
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
        auto reading = _state.read(documentServiceProvider).service().getDocument(_document.id);
        fetched = co_await std::move(reading);
    } catch (...) {
        logCaughtFailure(documentPageLog(), "reloading the document page");
        if (alive)
            notify(kReloadFailed, SnackBarTone::failure, 4000);
        co_return;
    }
    if (!fetched || !alive)
        co_return;
    const QString content = editorMarkdownOf(*fetched);
    if (_session) {
        QPointer<DocumentEditorSession> session = _session;
        auto accepting = session->acceptServerCopy(*fetched, content);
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
}

void DocumentEditorPane::onSaveState(const SaveState& state)
{
    const QString& conflict = DocumentEditorSession::kConflictText;
    const bool wasConflict = _saveState.message == conflict;
    _saveState = state;
    const bool unsaved = state.status == SaveStatus::saving || state.status == SaveStatus::error;
    _state.read(openDocumentsProvider).markChanged(_document.id, unsaved);
    if (state.message == conflict && !wasConflict)
        showConflict();
}

void DocumentEditorPane::onSaved(const Document& saved)
{
    if (!_session)
        return;
    const QString title = _session->title().trimmed();
    if (!title.isEmpty() && title != saved.title)
        _state.read(openDocumentsProvider).patchDocument(_document.id, [title](const Document& d) {
            return d.copyWith(title);
        });
}

void DocumentEditorPane::onSessionChanged(const void* origin)
{
    if (!_session || origin == this)
        return;
    if (_session->title() != _title) {
        _title = _session->title();
        if (_titleField)
            _titleField->showTitle(_document.id, _title);
        if (_webView)
            buildWebEditor();
    }
    _editor->setContent(_session->content());
    if (_readOnly)
        _readOnly->setMarkdown(_session->content());
}

void DocumentEditorPane::onTitleChanged(const QString& title)
{
    _title = title;
    if (_session)
        _session->editTitle(title, this);
    if (!title.trimmed().isEmpty())
        _state.read(openDocumentsProvider).patchDocument(_document.id, [title](const Document& d) {
            return d.copyWith(title);
        });
}

void DocumentEditorPane::consumePendingInsert()
{
    auto& pending = _state.read(pendingDocumentInsertProvider);
    const std::optional<PendingDocumentInsert> insert = pending.state();
    if (!insert || insert->documentId != _document.id || !_canEdit)
        return;
    pending.setState(std::nullopt);
    if (isEditable())
        _editor->insertNodes(insert->nodes, insert->label);
    else
        notify(QStringLiteral("Can't add the ") + insert->label.toLower() + QStringLiteral(" to a read-only document."),
               SnackBarTone::failure, 4000);
}

void DocumentEditorPane::pushComments(const DocCommentsState& state)
{
    QList<EditorCommentHighlight> highlights;
    highlights.reserve(state.threads.size());
    for (const DocCommentThread& thread : state.threads)
        highlights.append({thread.id, thread.anchor, thread.isResolved()});
    _editor->setComments(highlights);
}

QCoro::Task<void> DocumentEditorPane::startComment(Json anchor, QString excerpt)
{
    if (!_commentsOn)
        co_return;
    const AliveGuard alive = _alive.guard();
    QPointer<DocumentEditorPane> self(this);
    const QString id = _document.id;
    auto composing = showCommentComposer(this, _state, std::move(anchor), id, std::move(excerpt), _document.teamId);
    const std::optional<DocCommentThread> thread = co_await std::move(composing);
    if (!alive || !thread)
        co_return;
    _state.read(docCommentsProvider(id)).add(*thread);
    if (!thread->chatRoomId.isEmpty()) {
        auto opening = openCommentThreadRoom(self.data(), _state, thread->chatRoomId);
        co_await std::move(opening);
    }
}

void DocumentEditorPane::openThread(const QString& threadId)
{
    if (!_commentsOn)
        return;
    for (const DocCommentThread& thread : _state.read(docCommentsProvider(_document.id)).state().threads) {
        if (thread.id == threadId && !thread.chatRoomId.isEmpty()) {
            spawn(openCommentThreadRoom(this, _state, thread.chatRoomId), "open a comment's room");
            return;
        }
    }
}

void DocumentEditorPane::showConflict()
{
    if (!_session)
        return;
    const std::optional<QString> text =
        _session->conflict() && _session->conflictText() ? _session->conflictText() : _session->content();
    SnackBarRequest request;
    request.text = DocumentEditorSession::kConflictText;
    request.tone = SnackBarTone::failure;
    request.durationMs = kConflictNoticeMs;
    if (text) {
        request.actionLabel = kCopyMyVersion;
        request.durationMs = 0; // until dismissed
        QPointer<DocumentEditorPane> self(this);
        const QString kept = *text;
        request.onAction = [self, kept] {
            if (self)
                self->copyKeptText(kept);
        };
    }
    if (_inputs.showSnack) {
        _inputs.showSnack(std::move(request));
    } else if (SnackBarHost* host = SnackBarHost::forWidget(this)) {
        host->show(std::move(request));
    }
}

void DocumentEditorPane::copyKeptText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard)
        clipboard->setText(text);
    const bool copied = clipboard && clipboard->text() == text;
    notify(copied ? kCopied : kCopyFailed, copied ? SnackBarTone::success : SnackBarTone::failure, 2000);
}

void DocumentEditorPane::notify(const QString& text, SnackBarTone tone, qint64 durationMs)
{
    if (_inputs.showSnack) {
        SnackBarRequest request;
        request.text = text;
        request.tone = tone;
        request.durationMs = durationMs;
        _inputs.showSnack(std::move(request));
        return;
    }
    if (tone == SnackBarTone::failure) {
        showEditorToast(this, text, QStringLiteral("error"));
        return;
    }
    if (SnackBarHost* host = SnackBarHost::forWidget(this)) {
        SnackBarRequest request;
        request.text = text;
        request.tone = tone;
        request.durationMs = durationMs;
        host->show(std::move(request));
    }
}

QString DocumentEditorPane::startingMarkdown() const
{
    return _session ? _session->content() : editorMarkdownOf(_document);
}

void DocumentEditorPane::rebuildBody()
{
    const bool web = _webSupported && _ready && (_live || _evicting);
    if (web) {
        if (_readOnly) {
            delete _readOnly;
            _readOnly = nullptr;
        }
        buildWebEditor();
        return;
    }
    if (_webView) {
        delete _webView;
        _webView = nullptr;
    }
    if (!_readOnly) {
        _readOnly = new EditorMarkdownPlaceholder(startingMarkdown(), true, kDocumentPageBodyPadding, true, this);
        _readOnly->setObjectName(QStringLiteral("document-page-read-only"));
        connect(_readOnly, &EditorMarkdownPlaceholder::linkTapped, this, &DocumentEditorPane::openLinkTarget);
        _column->addWidget(_readOnly, 1);
    } else {
        _readOnly->setMarkdown(startingMarkdown());
    }
}

void DocumentEditorPane::rebuildDraftBanner()
{
    if (!_persisted || !_account || _userId.isEmpty() || _inputs.embedded)
        return;
    delete _draftBanner;
    EntityDraftBannerBinding::Options options;
    options.entityId = documentDraftEntityId(_document.id);
    options.canEdit = isEditable();
    // A filed draft changed the stored document: every page of it takes the server's copy.
    QPointer<DocumentEditorPane> self(this);
    options.onPublished = [self] {
        if (self)
            spawn(self->reloadFromServer(), "reload the document page after a filed draft");
    };
    _draftBanner = makeEntityDraftBanner(_state, std::move(options), this);
    _draftBanner->setObjectName(QStringLiteral("document-page-draft-banner"));
    _column->insertWidget(0, _draftBanner);
}

void DocumentEditorPane::navigate(const QString& kind, const QString& id, const QString& rest)
{
    if (kind == QLatin1String("task")) {
        navigateFromEditor(this, kind, id, rest);
        return;
    }
    spawn(openLibraryDocument(this, _state, id, documentPaneOf(_state, _document.id)), "open a linked page");
}

void DocumentEditorPane::openLinkTarget(const QString& target)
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
    QPointer<DocumentEditorSession> session = _session;
    const QString starting = config.initialMarkdown;
    config.latestMarkdown = [session, starting] { return std::optional<QString>(session ? session->content() : starting); };
    config.editable = editable;
    config.features.mentions = editable;
    config.features.upload = editable;
    config.features.comments = _commentsOn;
    config.teamId = _document.teamId;
    config.onChanged = [this](const QString& text) {
        if (_session)
            _session->editContent(text, this);
    };
    config.onSaveNow = [this] {
        if (_session)
            spawn(_session->saveNow(), "save the document page at the editor's request");
    };
    if (editable) {
        const QString id = _document.id;
        QPointer<StateContainer> state(&_state);
        config.onUploadImage = [state, id](QString name, QString mime, QByteArray bytes) -> QCoro::Task<QString> {
            if (!state)
                throw EditorUploadError(QStringLiteral("The window is gone"));
            std::shared_ptr<EditorHostService> host = state->read(editorHostProvider).service();
            if (!host)
                throw EditorUploadError(QStringLiteral("Nobody is signed in"));
            auto uploading = host->uploadDocumentImage(std::move(bytes), id, std::move(mime), std::move(name));
            co_return co_await std::move(uploading);
        };
    }
    if (_commentsOn)
        config.onStartComment = [this](const Json& anchor, const QString& excerpt) {
            spawn(startComment(anchor, excerpt), "start a comment on the document page");
        };
    config.onCommentClicked = [this](const QString& threadId) { openThread(threadId); };
    config.onOrphanedComments = [this](const QStringList& ids) {
        if (_commentsOn)
            _state.read(docCommentsProvider(_document.id)).setOrphaned(ids);
    };
    config.onNavigate = [this](const QString& kind, const QString& id, const QString& rest) { navigate(kind, id, rest); };
    if (_document.isPrototype())
        config.prototypeDocumentId = _document.id;
    config.title = _title;
    if (editable)
        config.onTitleChanged = [this](const QString& title) { onTitleChanged(title); };
    config.toolbar = !_document.isCollection() && !_inputs.embedded;
    config.compact = _inputs.embedded;
    config.placeholder = _inputs.placeholder;
    config.minHeight = 96;
    config.padding = kDocumentPageBodyPadding;
    if (_webView) {
        _webView->setConfig(std::move(config));
        return;
    }
    _webView = new WebEditorView(std::move(config), WebEditorServices::forWindow(_state), this);
    _webView->setObjectName(QStringLiteral("editor-") + _document.id + QStringLiteral("-fill"));
    _column->addWidget(_webView, 1);
}

} // namespace tolvik
