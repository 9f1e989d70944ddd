#include "providers/documents/recent_documents.h"

#include "providers/documents/documents_state.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/documents/document_service.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcRecentDocuments, "tolvik.documents.recent")

} // namespace

RecentDocumentsNotifier::RecentDocumentsNotifier(Deps deps) : StateNotifier(QList<Document>{}), _deps(std::move(deps)) {}

QCoro::Task<void> RecentDocumentsNotifier::reload()
{
    const quint64 generation = ++_generation;
    QPointer<RecentDocumentsNotifier> self(this);
    DocumentService* service = _deps.service ? _deps.service() : nullptr;
    if (!service) {
        setState({});
        co_return;
    }
    const std::optional<QString> workspace = _deps.workspaceId ? _deps.workspaceId() : std::nullopt;
    const std::optional<QString> teamId = workspace && !workspace->isEmpty() ? workspace : std::nullopt;
    try {
        auto reading = service->getRecentDocuments(teamId);
        QList<Document> recent = co_await std::move(reading);
        // Only the latest read speaks: an older answer (another workspace's) is dropped.
        if (self && !self->isDisposed() && generation == self->_generation)
            self->setState(std::move(recent));
    } catch (...) {
        logCaughtFailure(lcRecentDocuments(), "read the recent documents");
    }
}

void RecentDocumentsNotifier::invalidate()
{
    if (_queued)
        return;
    _queued = true;
    QPointer<RecentDocumentsNotifier> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || self->isDisposed())
            return;
        self->_queued = false;
        spawn(self->reload(), "documents.recent");
    });
}

const Provider<RecentDocumentsNotifier> recentDocumentsProvider{
    "recentDocumentsProvider", [](StateContainer& container) {
        // Over the window's account: a switch builds the next account's list.
        AccountSession* session = sessionOf(container);
        auto& workspace = container.read(activeWorkspaceTeamIdProvider);
        auto& services = container.read(documentServiceProvider);
        QPointer<StateNotifierBase> workspaceGuard(&workspace);
        QPointer<DocumentServiceHolder> servicesGuard(&services);
        RecentDocumentsNotifier::Deps deps;
        deps.service = [servicesGuard]() -> DocumentService* {
            if (!servicesGuard || servicesGuard->isDisposed())
                return nullptr;
            return &servicesGuard->service();
        };
        deps.workspaceId = [workspaceGuard, &workspace]() -> std::optional<QString> {
            if (!workspaceGuard || workspaceGuard->isDisposed())
                return std::nullopt;
            return workspace.state();
        };
        auto notifier = std::make_unique<RecentDocumentsNotifier>(std::move(deps));
        RecentDocumentsNotifier* raw = notifier.get();
        listen(workspace, raw, [raw](const std::optional<QString>&) { raw->invalidate(); });
        // Signed out the list stays empty; the next account builds its own.
        if (session)
            spawn(raw->reload(), "documents.recent");
        return notifier;
    }};

void invalidateRecentDocuments(StateContainer& container)
{
    if (container.contains(recentDocumentsProvider))
        container.read(recentDocumentsProvider).invalidate();
}

} // namespace tolvik
