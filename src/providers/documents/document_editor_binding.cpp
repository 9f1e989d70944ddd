#include "providers/documents/document_editor_binding.h"

#include "models/documents/document_page_text.h"
#include "providers/documents/document_actions.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/sync/connectivity_notifier.h"
#include "services/documents/document_draft_store.h"
#include "services/documents/document_editor_flushes.h"
#include "services/documents/document_editor_session.h"
#include "services/documents/pending_document_creates.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "utils/cache/content_hash.h"
#include "utils/json/json.h"

#include <QPointer>

#include <memory>

namespace tolvik {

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

DocumentEditorFlushes& documentEditorFlushesOf(AccountSession& account)
{
    return DocumentEditorFlushes::of(account);
}

QCoro::Task<std::optional<CachedDocumentAccess>> cachedDocumentAccess(AccountSession& account, QString documentId)
{
    auto reading = DocumentDraftStore::of(account).access(std::move(documentId), account.userId());
    co_return co_await std::move(reading);
}

QCoro::Task<void> cacheDocumentAccess(AccountSession& account, QString documentId, CachedDocumentAccess access)
{
    auto saving = DocumentDraftStore::of(account).saveAccess(std::move(documentId), access, account.userId());
    co_await std::move(saving);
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

} // namespace tolvik
