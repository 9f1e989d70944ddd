#include "providers/documents/documents_state.h"

#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_session.h"
#include "providers/teams/workspace_notifier.h"
#include "services/account/account_cleanup.h"
#include "services/documents/document_service.h"
#include "services/session/process_context.h"
#include "utils/async/shared_result.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QLoggingCategory>
#include <QPointer>

#include <exception>
#include <stdexcept>
#include <utility>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcDocumentsState, "tolvik.documents")

QString documentsStateFailureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

DocumentServiceHolder::DocumentServiceHolder(DocumentService* service, AccountSlots* slots)
    : StateNotifier(0)
    , _own(service ? nullptr : std::make_unique<DocumentService>())
    , _service(service ? service : _own.get())
{
    if (!slots)
        return;
    QPointer<DocumentServiceHolder> self(this);
    _removeForget = slots->add(AccountSlot::DocumentFileUrlsForget, [self](AccountSlotContext) -> QCoro::Task<void> {
        if (self && !self->isDisposed())
            self->_service->clearFileUrlCache();
        co_return;
    });
}

DocumentServiceHolder::~DocumentServiceHolder()
{
    if (!isDisposed())
        dispose();
}

void DocumentServiceHolder::onDispose()
{
    if (auto remove = std::exchange(_removeForget, nullptr))
        remove();
}

DocumentService& DocumentServiceHolder::service() const
{
    return *_service;
}

AllDocumentsNotifier::AllDocumentsNotifier(StateContainer& container)
    : StateNotifier(AllDocumentsState{}), _container(&container), _load(std::make_unique<SharedResult<void>>())
{
    listen(container.read(activeWorkspaceTeamIdProvider), this, [this](const std::optional<QString>&) {
        // A load for the workspace before is not waited for any more.
        _load->reset();
        spawn(_load->run([this] { return reload(); }), "documents.list");
    }, true);
}

AllDocumentsNotifier::~AllDocumentsNotifier() = default;

bool AllDocumentsNotifier::holdsActiveList() const
{
    const std::optional<QString> teamId = _container->read(activeWorkspaceTeamIdProvider).state();
    return teamId && !teamId->isEmpty() && state().documents && state().teamId == teamId;
}

void AllDocumentsNotifier::adopt(const Document& document)
{
    if (!holdsActiveList() || (document.teamId && !document.teamId->isEmpty() && *document.teamId != *state().teamId))
        return;
    for (const Document& listed : *state().documents) {
        if (listed.id == document.id)
            return;
    }
    AllDocumentsState next = state();
    next.documents->prepend(document);
    setState(std::move(next));
}

QCoro::Task<void> AllDocumentsNotifier::loaded()
{
    QPointer<AllDocumentsNotifier> self(this);
    // Twice at most: the workspace may change while the first load is in the air.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!self || self->isDisposed() || self->holdsActiveList())
            co_return;
        const std::optional<QString> teamId = _container->read(activeWorkspaceTeamIdProvider).state();
        if (!teamId || teamId->isEmpty())
            co_return;
        co_await _load->run([this] { return reload(); });
        if (!self || self->isDisposed() || self->state().error)
            co_return;
    }
}

QCoro::Task<void> AllDocumentsNotifier::reload()
{
    const std::optional<QString> teamId = _container->read(activeWorkspaceTeamIdProvider).state();
    const quint64 generation = ++_generation;
    QPointer<AllDocumentsNotifier> self(this);
    if (!teamId || teamId->isEmpty()) {
        setState(AllDocumentsState{});
        co_return;
    }
    DocumentService& service = _container->read(documentServiceProvider).service();
    std::optional<QList<Document>> documents;
    std::optional<QString> error;
    try {
        documents = co_await service.getDocuments(kLimit, *teamId);
    } catch (...) {
        error = documentsStateFailureText(std::current_exception());
    }
    // Only the latest load for a live holder counts.
    if (!self || self->isDisposed() || generation != _generation)
        co_return;
    AllDocumentsState next = state();
    next.teamId = teamId;
    next.error = error;
    if (documents || next.teamId != state().teamId)
        next.documents = documents;
    setState(std::move(next));
}

DocumentCreationNotifier::DocumentCreationNotifier(StateContainer& container)
    : StateNotifier(DocumentCreationState{}), _container(&container)
{
}

QCoro::Task<std::optional<Document>> DocumentCreationNotifier::createDocument(QString title,
                                                                                std::optional<QString> teamId)
{
    const std::optional<QString> active = _container->read(activeWorkspaceTeamIdProvider).state();
    if (!teamId)
        teamId = active;
    QPointer<DocumentCreationNotifier> self(this);
    StateContainer* container = _container;
    setState(DocumentCreationState{true, std::nullopt});
    std::optional<Document> created;
    std::optional<QString> error;
    try {
        if (!teamId || teamId->isEmpty())
            throw std::runtime_error("No workspace to create the document in");
        DocumentService& service = container->read(documentServiceProvider).service();
        created = co_await service.createDocument(QString(), *teamId, title);
    } catch (...) {
        error = documentsStateFailureText(std::current_exception());
        logCaughtFailure(lcDocumentsState(), "create a document");
    }
    if (!self || self->isDisposed())
        co_return created;
    setState(DocumentCreationState{false, error});
    if (created && teamId == active)
        container->read(documentsProvider).adopt(*created);
    co_return created;
}

QCoro::Task<std::optional<Document>> DocumentCreationNotifier::createImportedDocument(QString filePath, QString name,
                                                                                        std::optional<QString> teamId)
{
    if (!teamId)
        teamId = _container->read(activeWorkspaceTeamIdProvider).state();
    QPointer<DocumentCreationNotifier> self(this);
    StateContainer* container = _container;
    setState(DocumentCreationState{true, std::nullopt});
    std::optional<Document> created;
    std::optional<QString> error;
    try {
        if (!teamId || teamId->isEmpty())
            throw std::runtime_error("No workspace to create the document in");
        DocumentService& service = container->read(documentServiceProvider).service();
        const QString wanted = name.trimmed().toLower();
        const QList<Document> existing = co_await service.getDocuments(AllDocumentsNotifier::kLimit, *teamId);
        for (const Document& document : existing) {
            if (document.taskId)
                continue;
            if (document.title.trimmed().toLower() == wanted
                || (document.fileName && document.fileName->trimmed().toLower() == wanted)) {
                created = document;
                break;
            }
        }
        if (!created)
            created = co_await service.createImportedDocument(filePath, *teamId, name);
    } catch (...) {
        error = documentsStateFailureText(std::current_exception());
        logCaughtFailure(lcDocumentsState(), "create an imported document");
    }
    if (!self || self->isDisposed())
        co_return created;
    setState(DocumentCreationState{false, error});
    if (created && !error)
        spawn(container->read(documentsProvider).reload(), "documents.list");
    co_return created;
}

const Provider<DocumentServiceHolder> documentServiceProvider{
    "documentServiceProvider", [](StateContainer& container) {
        ProcessContext* process = container.process();
        return std::make_unique<DocumentServiceHolder>(nullptr, process ? &process->slots : nullptr);
    }};

const Provider<AllDocumentsNotifier> documentsProvider{
    "documentsProvider", [](StateContainer& container) { return std::make_unique<AllDocumentsNotifier>(container); }};

const Provider<DocumentCreationNotifier> documentCreationStateProvider{
    "documentCreationStateProvider",
    [](StateContainer& container) { return std::make_unique<DocumentCreationNotifier>(container); }};

QCoro::Task<QString> openDocumentDiscussion(StateContainer& state, QString documentId)
{
    return state.read(documentServiceProvider).service().openDiscussionRoom(std::move(documentId));
}

QCoro::Task<std::optional<Document>> fetchDocument(StateContainer& state, QString documentId)
{
    return state.read(documentServiceProvider).service().getDocument(std::move(documentId));
}

} // namespace tolvik
