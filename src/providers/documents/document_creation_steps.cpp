#include "providers/documents/document_creation_steps.h"

#include "providers/documents/recent_documents.h"
#include "models/processes/process_records.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/processes/process_providers.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/auth_http/api_error_message.h"
#include "services/processes/process_service.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"

#include <QPointer>

namespace tolvik {

const Provider<ValueNotifier<bool>> processCreationInFlightProvider{
    "processCreationInFlightProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<bool>>(false); }};

Document documentOfProcess(const ProcessDocument& process, Instant now)
{
    Document document;
    document.id = process.id;
    document.title = process.title;
    document.content = QString();
    document.type = DocumentType::markdown;
    document.createdBy = process.ownerId;
    document.userId = process.ownerId;
    document.createdAt = process.updatedAt.value_or(now);
    document.updatedAt = document.createdAt;
    document.characterCount = 0;
    document.status = DocumentStatus::draft;
    if (!process.teamId.isEmpty())
        document.teamId = process.teamId;
    document.isPublic = false;
    document.visibility = process.visibility == QLatin1String("private") ? DocumentVisibility::private_
                                                                         : DocumentVisibility::team;
    document.isPinned = false;
    document.metadata = Json::object();
    document.kind = QStringLiteral("process");
    return document;
}

void listNewDocument(StateContainer& state, const Document& document)
{
    AllDocumentsNotifier& list = state.read(allDocumentsProvider);
    list.addDocumentOptimistic(document);
    spawn(detail::discardTaskValue(list.refreshDocuments()), "refresh the documents after a creation");
    invalidateRecentDocuments(state);
}

void openNewDocument(StateContainer& state, const Document& document)
{
    listNewDocument(state, document);
    state.read(openDocumentsProvider).open(document);
}

QCoro::Task<std::optional<Document>> createAndOpenProcess(StateContainer& state, ProcessCreationCaller caller)
{
    ValueNotifier<bool>& inFlight = state.read(processCreationInFlightProvider);
    if (inFlight.state())
        co_return std::nullopt;
    AccountSession* session = sessionOf(state);
    ProcessService* service = state.read(processServiceProvider).state();
    if (!session || !service)
        co_return std::nullopt;
    const QString userId = session->userId();
    const std::optional<QString> teamId = state.read(activeWorkspaceTeamIdProvider).state();
    QPointer<StateContainer> alive(&state);
    QPointer<ValueNotifier<bool>> flag(&inFlight);
    inFlight.setState(true);
    std::optional<ProcessDocument> created;
    try {
        auto creating = service->create(teamId);
        created = co_await std::move(creating);
    } catch (const std::exception& error) {
        if (flag)
            flag->setState(false);
        if (alive && caller.tellFailure)
            caller.tellFailure(apiErrorMessage(error));
        co_return std::nullopt;
    }
    if (flag)
        flag->setState(false);
    if (!alive || (caller.shown && !caller.shown()))
        co_return std::nullopt;
    AccountSession* now = sessionOf(*alive);
    if (!now || now->userId() != userId || alive->read(activeWorkspaceTeamIdProvider).state() != teamId)
        co_return std::nullopt;
    const Document document = documentOfProcess(*created, now->process().clock.now());
    openNewDocument(*alive, document);
    co_return document;
}

} // namespace tolvik
