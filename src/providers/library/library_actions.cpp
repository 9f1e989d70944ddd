#include "providers/library/library_actions.h"

#include "providers/auth/auth_notifier.h"
#include "providers/documents/documents_state.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/documents/document_service.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QLoggingCategory>
#include <QUuid>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcLibraryActions, "tolvik.library")

QCoro::Task<void> libraryActionsCreate(DocumentService* service, QString teamId,
                                       Completer<std::optional<Document>> created)
{
    try {
        // The backend names a page it is given without a title; the page's own editor renames it.
        Document page = co_await service->createDocument(QString(), teamId, QStringLiteral("Untitled"));
        created.complete(std::move(page));
    } catch (...) {
        logCaughtFailure(lcLibraryActions(), "library: create a page");
        created.complete(std::nullopt);
    }
}

} // namespace

LibraryActions::LibraryActions(StateContainer& state) : _state(&state) {}

LibraryActions::~LibraryActions() = default;

std::optional<LibraryPageCreation> LibraryActions::createNow(std::optional<QString> kind,
                                                             std::optional<QString> lifecycle,
                                                             std::optional<QString> parentId,
                                                             std::optional<QString> role)
{
    Q_UNUSED(kind);
    Q_UNUSED(lifecycle);
    Q_UNUSED(parentId);
    Q_UNUSED(role);
    const AppAuthState& auth = _state->read(authProvider).state();
    if (!auth.user || auth.user->id.isEmpty())
        return std::nullopt;
    const std::optional<QString> teamId = _state->read(activeWorkspaceTeamIdProvider).state();
    LibraryPageCreation creation;
    creation.page.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!teamId) {
        creation.created.complete(std::nullopt);
        return creation;
    }
    DocumentService* service = &_state->read(documentServiceProvider).service();
    spawn(libraryActionsCreate(service, *teamId, creation.created), "library: create a page");
    return creation;
}

} // namespace tolvik
