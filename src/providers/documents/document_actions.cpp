#include "providers/documents/document_actions.h"

#include "providers/documents/recent_documents.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/auth_http/api_error_message.h"
#include "services/chat/chat_service.h"
#include "services/documents/document_draft_store.h"
#include "services/documents/document_exceptions.h"
#include "services/documents/document_service.h"
#include "services/session/account_session.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"

#include <QLoggingCategory>
#include <QPointer>

#include <exception>
#include <utility>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcDocumentActions, "tolvik.documents.actions")

} // namespace

DocumentActions::DocumentActions(StateContainer& container) : StateNotifier(0), _container(&container) {}

DocumentService& DocumentActions::service() const
{
    return _container->read(documentServiceProvider).service();
}

void DocumentActions::tell(const QString& text, std::optional<QString> keptText)
{
    auto& notices = _container->read(documentNoticeProvider);
    const quint64 serial = notices.state() ? notices.state()->serial + 1 : 1;
    notices.setState(DocumentNotice{text, serial, std::move(keptText)});
}

void DocumentActions::tellRefusedDraft(const DocumentDraft& draft, DocumentDraftState state,
                                       const std::exception_ptr& failure)
{
    QString title = draft.title.value_or(QString()).trimmed();
    if (title.isEmpty()) {
        for (const Document& listed : _container->read(allDocumentsProvider).state().allDocuments)
            if (listed.id == draft.docId)
                title = listed.title.trimmed();
    }
    if (title.isEmpty())
        title = QStringLiteral("Untitled");
    const QString text =
        state == DocumentDraftState::conflict
            ? QString::fromLatin1(kDraftConflict).arg(title)
            : QString::fromLatin1(kDraftRefused).arg(title, failureText(failure, QString::fromLatin1(kDraftRefusedWordless)));
    // Nothing to copy from an empty draft; the notice still says it did not land.
    tell(text, draft.content.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(draft.content));
}

QCoro::Task<Document> DocumentActions::saveDocument(QString id, Json updates, std::optional<QString> baseContentSha256,
                                                    bool runContentHooks)
{
    QPointer<DocumentActions> self(this);
    StateContainer* container = _container;
    std::optional<QString> content;
    if (const auto it = updates.find("content"); it != updates.end() && it->is_string())
        content = QString::fromStdString(it->get<std::string>());
    auto saving = service().updateDocument(id, std::move(updates), std::move(baseContentSha256));
    Document saved = co_await std::move(saving);
    if (!self || self->isDisposed())
        co_return saved;
    container->read(allDocumentsProvider).patchDocument(id, [&saved](const Document&) { return saved; });
    container->read(openDocumentsProvider).updateDocument(saved);
    invalidateRecentDocuments(*container);
    if (runContentHooks && content)
        self->runContentHooks(saved, *content);
    co_return saved;
}

QCoro::Task<std::optional<Document>> DocumentActions::updateDocument(QString id, Json updates)
{
    try {
        auto saving = saveDocument(std::move(id), std::move(updates));
        co_return co_await std::move(saving);
    } catch (...) {
        logCaughtFailure(lcDocumentActions(), "update a document");
    }
    co_return std::nullopt;
}

void DocumentActions::runContentHooks(const Document& document, const QString& content)
{
    // Blank text offers no tasks; a title-only save never gets here.
    if (content.trimmed().isEmpty())
        return;
    spawn(_container->read(documentCreationStateProvider).checkTasksForDocument(document, content), "documents.task_offer");
}

QCoro::Task<int> DocumentActions::replayDrafts(QSet<QString> skip)
{
    // Two replays side by side would both read a draft as pending and send it twice.
    if (_replaying) {
        _replayAgain = std::move(skip);
        co_return 0;
    }
    _replaying = true;
    QPointer<DocumentActions> self(this);
    int sent = 0;
    std::optional<QSet<QString>> next = std::move(skip);
    try {
        while (next) {
            auto once = replayDraftsOnce(std::move(*next));
            sent += co_await std::move(once);
            if (!self)
                co_return sent;
            next = std::exchange(self->_replayAgain, std::nullopt);
        }
    } catch (...) {
        if (self) {
            self->_replaying = false;
            self->_replayAgain.reset();
        }
        throw;
    }
    _replaying = false;
    co_return sent;
}

QCoro::Task<int> DocumentActions::replayDraftsOnce(QSet<QString> skip)
{
    AccountSession* session = sessionOf(*_container);
    if (!session || session->userId().isEmpty())
        co_return 0;
    QPointer<DocumentActions> self(this);
    QPointer<StateContainer> container(_container);
    DocumentDraftStore& store = DocumentDraftStore::of(*session);
    auto onSaved = [container](const Document& saved) {
        if (container)
            container->read(openDocumentsProvider).updateDocument(saved);
    };
    DocumentDraftSave save = [self](QString id, Json patch, std::optional<QString> base) -> QCoro::Task<Document> {
        if (!self || self->isDisposed())
            throw DocumentSaveUnreachableException(QStringLiteral("The window is gone"));
        auto saving = self->saveDocument(std::move(id), std::move(patch), std::move(base), false);
        co_return co_await std::move(saving);
    };
    // Told as it happens, wherever the person is: the draft's text stays on this computer, but
    // only an opened page would otherwise say it did not land.
    auto onRefused = [self](const DocumentDraft& draft, DocumentDraftState state, std::exception_ptr failure) {
        if (self && !self->isDisposed())
            self->tellRefusedDraft(draft, state, failure);
    };
    try {
        auto replay = replayDocumentDrafts(store, std::move(onSaved), std::move(save), std::move(skip), session->userId(),
                                           std::move(onRefused));
        co_return co_await std::move(replay);
    } catch (...) {
        logCaughtFailure(lcDocumentActions(), "replay the document drafts");
    }
    // The drafts stay on disk; the user hears that they could not be sent.
    if (self && !self->isDisposed())
        self->tell(QString::fromLatin1(kDraftsUnreadable));
    co_return 0;
}

QCoro::Task<void> DocumentActions::updateLastAccessed(QString id)
{
    auto call = service().updateLastAccessed(std::move(id));
    co_await std::move(call);
}

QCoro::Task<bool> DocumentActions::restoreDocument(QString id)
{
    QPointer<DocumentActions> self(this);
    StateContainer* container = _container;
    try {
        auto restoring = service().restoreDocument(id);
        const RestoredDocument restored = co_await std::move(restoring);
        if (!self || self->isDisposed())
            co_return true;
        AllDocumentsNotifier& list = container->read(allDocumentsProvider);
        list.patchDocument(id, [&restored](const Document&) { return restored.document; });
        list.addDocumentOptimistic(restored.document);
        invalidateRecentDocuments(*container);
        co_return true;
    } catch (...) {
        logCaughtFailure(lcDocumentActions(), "restore a document");
    }
    co_return false;
}

QCoro::Task<std::optional<QString>> DocumentActions::trashDocument(QString id)
{
    QPointer<DocumentActions> self(this);
    StateContainer* container = _container;
    try {
        auto trashing = service().trashDocument(id);
        co_await std::move(trashing);
    } catch (const DocumentRequestException& refused) {
        co_return QString::fromLatin1(refused.kind() == BackendErrorKind::forbidden ? kTrashRefused : kTrashFailed);
    } catch (...) {
        logCaughtFailure(lcDocumentActions(), "trash a document");
        co_return QString::fromLatin1(kTrashFailed);
    }
    if (self && !self->isDisposed())
        container->read(allDocumentsProvider).removeDocumentOptimistic(id);
    co_return std::nullopt;
}

QCoro::Task<Document> DocumentActions::duplicateDocument(QString id)
{
    return service().duplicateDocument(std::move(id));
}

QCoro::Task<SavedDocumentCopy> DocumentActions::saveSharedCopy(QString id, QString teamId)
{
    return service().saveSharedDocumentCopy(std::move(id), std::move(teamId));
}

QCoro::Task<SourceRefresh> DocumentActions::refreshFromSource(QString id)
{
    return service().refreshFromSource(std::move(id));
}

QCoro::Task<void> DocumentActions::shareWithUsers(QString id, QStringList userIds)
{
    return service().shareDocumentWithUsers(std::move(id), std::move(userIds));
}

QCoro::Task<QString> DocumentActions::openDiscussionRoom(QString id)
{
    return service().openDiscussionRoom(std::move(id));
}

QCoro::Task<std::optional<QString>> DocumentActions::follow(QString id)
{
    return service().followDocument(std::move(id));
}

QCoro::Task<void> DocumentActions::unfollow(QString id)
{
    return service().unfollowDocument(std::move(id));
}

const Provider<DocumentActions> documentActionsProvider{
    "documentActionsProvider", [](StateContainer& container) { return std::make_unique<DocumentActions>(container); }};

const Provider<ValueNotifier<std::optional<DocumentNotice>>> documentNoticeProvider{
    "documentNoticeProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<DocumentNotice>>>(); }};

QCoro::Task<QStringList> DocumentActions::roomSharePeople(ChatRoom room)
{
    QCoro::Task<QList<ChatParticipant>> listing = requireSession(*_container).chat().getParticipants(room.id);
    const QList<ChatParticipant> people = co_await std::move(listing);
    if (people.isEmpty())
        co_return room.participantIds;
    QStringList ids;
    for (const ChatParticipant& person : people)
        if (!person.isAgent())
            ids.append(person.id);
    co_return ids;
}

QString DocumentActions::failureText(const std::exception_ptr& failure, const QString& fallback)
{
    return apiErrorMessage(failure, fallback);
}

QString DocumentActions::refreshFailureText(const std::exception_ptr& failure, const QString& sourceName,
                                            const QString& wordless)
{
    if (const auto* refused = failureAs<DocumentRequestException>(failure)) {
        const std::optional<Json>& message = refused->message();
        if (message && message->is_string()) {
            const QString text = QString::fromStdString(message->get<std::string>());
            if (!text.trimmed().isEmpty())
                return text;
        }
        return wordless;
    }
    logStoredFailure(lcDocumentActions(), "refreshing a mirrored page", failure);
    return QStringLiteral("Couldn't reach ") + sourceName + QStringLiteral(". Try again.");
}

QString DocumentActions::followFailureText(const std::exception_ptr& error, bool wasFollowing)
{
    if (const auto* refused = failureAs<DocumentRequestException>(error)) {
        const std::optional<Json>& message = refused->message();
        const QString text = message && message->is_string() ? QString::fromStdString(message->get<std::string>())
                                                             : QString();
        if (refused->code() == QStringLiteral("conflict") && !text.isEmpty())
            return text;
        if (!text.isEmpty())
            return QStringLiteral("Couldn't ") + (wasFollowing ? QStringLiteral("unfollow") : QStringLiteral("follow")) +
                   QStringLiteral(" it: ") + text;
    }
    return QStringLiteral("Couldn't ") + (wasFollowing ? QStringLiteral("unfollow") : QStringLiteral("follow")) +
           QStringLiteral(" it: ") + apiErrorMessage(error);
}

} // namespace tolvik
