#include "providers/documents/document_editor_binding.h"

#include "models/documents/document_page_text.h"
#include "providers/documents/document_actions.h"
#include "providers/documents/document_reads.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/state/listen.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "services/documents/document_draft_store.h"
#include "services/documents/document_editor_flushes.h"
#include "services/documents/document_editor_session.h"
#include "services/documents/pending_document_creates.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/cache/content_hash.h"
#include "utils/json/json.h"

#include <QLoggingCategory>
#include <QPointer>

#include <memory>

namespace tolvik {

namespace {
Q_LOGGING_CATEGORY(documentPageEditingLog, "tolvik.document_page")
} // namespace

DocumentEditorSession* openDocumentEditorSession(StateContainer& window, const Document& document,
                                                 std::optional<QString> baseContentSha256)
{
    AccountSession* account = sessionOf(window);
    if (!account || account->userId().isEmpty())
        return nullptr;
    QPointer<StateContainer> state(&window);
    auto create = [state, account, document, baseContentSha256]() {
        DocumentEditorSession::Deps deps;
        deps.save = [state](QString id, Json patch, std::optional<QString> base) -> QCoro::Task<Document> {
            if (!state)
                throw DocumentSaveUnreachableException(QStringLiteral("The window is gone"));
            auto saving = state->read(documentActionsProvider).saveDocument(std::move(id), std::move(patch), std::move(base), false);
            co_return co_await std::move(saving);
        };
        deps.isOnline = [state] { return !state || state->read(connectivityProvider).state(); };
        deps.store = &DocumentDraftStore::of(*account);
        deps.creates = &PendingDocumentCreates::of(*account);
        deps.clock = &account->process().clock;
        deps.scheduler = &account->process().scheduler;
        auto session = std::make_unique<DocumentEditorSession>(document, baseContentSha256, account->userId(), std::move(deps));
        DocumentEditorSession* raw = session.get();
        // Edits kept for the connection are not saved yet: the open entry says so.
        QObject::connect(raw, &DocumentEditorSession::saveStateChanged, raw, [state, raw] {
            if (state && raw->keptOffline())
                state->read(openDocumentsProvider).markChanged(raw->documentId(), true);
        });
        return session;
    };
    return &DocumentEditorSessions::of(*account).open(create, document.id, account->userId());
}

Document freshestDocumentCopy(StateContainer& window, const Document& document)
{
    Document best = document;
    const auto consider = [&best](const Document& copy) {
        if (copy.id == best.id && copy.updatedAt > best.updatedAt)
            best = copy;
    };
    const OpenDocuments& open = window.read(openDocumentsProvider).state();
    if (open.primary)
        consider(open.primary->document);
    if (open.secondary)
        consider(open.secondary->document);
    for (const Document& listed : window.read(allDocumentsProvider).state().allDocuments)
        consider(listed);
    return best;
}

DocumentEditorSession* openDocumentPageSession(StateContainer& window, const Document& document)
{
    Document copy = freshestDocumentCopy(window, document);
    const std::optional<QString> base = copy.contentSha256 ? copy.contentSha256 : contentSha256(copy.content);
    copy.content = editorMarkdownOf(copy);
    return openDocumentEditorSession(window, copy, base);
}

QCoro::Task<bool> closeDocumentEditorSession(StateContainer& window, DocumentEditorSession& session)
{
    AccountSession* account = sessionOf(window);
    if (!account)
        co_return false;
    QPointer<StateContainer> state(&window);
    // The last close destroys the session: what its final save answers is caught on the way.
    struct Final
    {
        QString text;
        bool savedText = false;
        std::optional<Document> lastSaved;
    };
    auto final = std::make_shared<Final>(Final{session.content(), session.contentSaved(), session.lastSaved()});
    QObject::connect(&session, &DocumentEditorSession::documentSaved, &session, [final, raw = &session](const Document& saved) {
        final->lastSaved = saved;
        final->savedText = raw->contentSaved();
    });
    auto closing = DocumentEditorSessions::of(*account).close(session);
    const bool last = co_await std::move(closing);
    if (last && state && final->savedText && final->lastSaved)
        state->read(documentActionsProvider).runContentHooks(*final->lastSaved, final->text);
    co_return last;
}

DocumentPageEditing::DocumentPageEditing(StateContainer& window, const Document& document, bool openSession,
                                         std::function<QCoro::Task<void>()> flush)
    : StateNotifier(SaveState{}), _window(&window), _documentId(document.id), _account(sessionOf(window))
{
    if (!_account)
        return;
    _userId = _account->userId();
    _flush = std::make_shared<std::function<QCoro::Task<void>()>>(std::move(flush));
    DocumentEditorFlushes::of(*_account).add(_documentId, _flush);
    if (!openSession || _userId.isEmpty())
        return;
    _session = openDocumentPageSession(window, document);
    if (!_session)
        return;
    connect(_session, &DocumentEditorSession::saveStateChanged, this,
            [this](const SaveState& state) { setState(state); });
    connect(_session, &DocumentEditorSession::documentSaved, this, &DocumentPageEditing::saved);
    connect(_session, &DocumentEditorSession::changed, this, &DocumentPageEditing::textChanged);
    // Text kept while offline goes out as soon as the connection is back.
    _wasOnline = window.read(connectivityProvider).state();
    listen(window.read(connectivityProvider), this, [this](bool online) {
        const bool back = online && !_wasOnline;
        _wasOnline = online;
        if (back && _session)
            spawn(_session->resendUnsaved(), "resend the document page's unsaved text");
    });
}

DocumentPageEditing::~DocumentPageEditing()
{
    release();
}

void DocumentPageEditing::onDispose()
{
    release();
}

void DocumentPageEditing::release()
{
    if (std::exchange(_released, true))
        return;
    // The account may have gone before the page: its registry and sessions went with it.
    const bool sameAccount = accountCurrent();
    if (sameAccount && _flush)
        DocumentEditorFlushes::of(*_account).remove(_documentId, _flush);
    if (_session) {
        disconnect(_session, nullptr, this, nullptr);
        if (sameAccount)
            spawn(closeDocumentEditorSession(*_window, *_session).then([](bool) {}), "close the document page's session");
    }
    _session = nullptr;
}

const QString& DocumentPageEditing::conflictMessage()
{
    return DocumentEditorSession::kConflictText;
}

bool DocumentPageEditing::accountCurrent() const
{
    // The user too: a later session may be made where the ended one stood.
    AccountSession* current = _window ? sessionOf(*_window) : nullptr;
    return _account && current == _account && current->userId() == _userId;
}

DocumentEditorSession* DocumentPageEditing::session() const
{
    return _session.data();
}

QString DocumentPageEditing::title() const
{
    return _session ? _session->title() : QString();
}

QString DocumentPageEditing::content() const
{
    return _session ? _session->content() : QString();
}

std::optional<QString> DocumentPageEditing::baseContentSha256() const
{
    return _session ? _session->baseContentSha256() : std::nullopt;
}

bool DocumentPageEditing::conflict() const
{
    return _session && _session->conflict();
}

std::optional<QString> DocumentPageEditing::refusedText() const
{
    return _session ? _session->conflictText() : std::nullopt;
}

QString DocumentPageEditing::unkeptNoticeText(const QString& why)
{
    return why + QStringLiteral(" Your text is only in this window until there is room; copy it to keep it.");
}

std::optional<QString> DocumentPageEditing::unkeptNotice() const
{
    // A conflict has its own notice with the same copy.
    if (!_session || _session->conflict())
        return std::nullopt;
    const std::optional<QString> why = _session->unkeptOnDevice();
    if (!why)
        return std::nullopt;
    return unkeptNoticeText(*why);
}

bool DocumentPageEditing::hasUnsavedEdits() const
{
    return _session && _session->hasUnsavedEdits();
}

void DocumentPageEditing::editContent(const QString& content, const void* source)
{
    if (_session)
        _session->editContent(content, source);
}

void DocumentPageEditing::editTitle(const QString& title, const void* source)
{
    if (_session)
        _session->editTitle(title, source);
}

// Each awaits the session through its own pointer: the page (and this hold) may go meanwhile.
QCoro::Task<void> DocumentPageEditing::flush()
{
    QPointer<DocumentEditorSession> session = _session;
    if (!session)
        co_return;
    auto writing = session->flush();
    co_await std::move(writing);
}

QCoro::Task<void> DocumentPageEditing::saveNow()
{
    QPointer<DocumentEditorSession> session = _session;
    if (!session)
        co_return;
    auto saving = session->saveNow();
    co_await std::move(saving);
}

QCoro::Task<void> DocumentPageEditing::retry()
{
    QPointer<DocumentEditorSession> session = _session;
    if (!session)
        co_return;
    auto retrying = session->retry();
    co_await std::move(retrying);
}

QCoro::Task<bool> DocumentPageEditing::restoreDraft()
{
    QPointer<DocumentEditorSession> session = _session;
    if (!session)
        co_return false;
    auto restoring = session->restoreDraft();
    co_return co_await std::move(restoring);
}

QCoro::Task<void> DocumentPageEditing::acceptServerCopy(Document document, QString text)
{
    QPointer<DocumentEditorSession> session = _session;
    if (!session)
        co_return;
    auto accepting = session->acceptServerCopy(std::move(document), std::move(text));
    co_await std::move(accepting);
}

QCoro::Task<std::optional<bool>> DocumentPageEditing::cachedCanEdit()
{
    if (!accountCurrent())
        co_return std::nullopt;
    try {
        auto reading = DocumentDraftStore::of(*_account).access(_documentId, _userId);
        const std::optional<CachedDocumentAccess> cached = co_await std::move(reading);
        if (cached)
            co_return cached->canEdit;
    } catch (...) {
        logCaughtFailure(documentPageEditingLog(), "reading the cached document right");
    }
    co_return std::nullopt;
}

QCoro::Task<DocumentAccess> DocumentPageEditing::askAccess()
{
    QPointer<StateContainer> window = _window;
    AccountSession* account = _account;
    const QString id = _documentId;
    const QString userId = _userId;
    if (!accountCurrent())
        co_return DocumentAccess{};
    auto asking = window->read(documentReadsProvider).access(id);
    const DocumentAccess access = co_await std::move(asking);
    // The store is the account's: only while the window still holds it.
    if (access.outcome == DocumentAccess::Outcome::ok && window && sessionOf(*window) == account) {
        try {
            auto saving = DocumentDraftStore::of(*account).saveAccess(id, {access.canEdit, access.canManage}, userId);
            co_await std::move(saving);
        } catch (...) {
            logCaughtFailure(documentPageEditingLog(), "caching the document right");
        }
    }
    co_return access;
}

} // namespace tolvik
