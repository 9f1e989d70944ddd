#include "providers/library/library_merge_calls.h"

#include "providers/state/state_container.h"
#include "services/backend/backend_api_exception.h"
#include "services/library/library_tree_service.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"

#include <QPointer>

#include <memory>

namespace tolvik {
namespace {

// A copy of the account's client for one call, so an answer after sign-out reads nothing of the
// session; signed out, the call is refused before anything is sent.
std::unique_ptr<LibraryTreeService> libraryMergeServiceOf(const QPointer<StateContainer>& window)
{
    AccountSession* session = window ? window->session() : nullptr;
    if (!session)
        throw BackendApiException::notAuthenticated();
    LibraryTreeService& account = LibraryTreeService::of(*session);
    return std::make_unique<LibraryTreeService>(account.client(), session->process().clock);
}

} // namespace

LibraryMergeCalls LibraryMergeCalls::forWindow(StateContainer& window)
{
    QPointer<StateContainer> guarded(&window);
    LibraryMergeCalls calls;
    calls.findSimilar = [guarded](QString documentId) -> QCoro::Task<QList<SimilarDocument>> {
        const std::unique_ptr<LibraryTreeService> service = libraryMergeServiceOf(guarded);
        co_return co_await service->findSimilar(std::move(documentId));
    };
    calls.merge = [guarded](QString documentId, QString targetId, bool confirmDisclosure) -> QCoro::Task<void> {
        const std::unique_ptr<LibraryTreeService> service = libraryMergeServiceOf(guarded);
        co_await service->merge(std::move(documentId), std::move(targetId), confirmDisclosure);
    };
    calls.keepBoth = [guarded](QString documentId, QString targetId) -> QCoro::Task<void> {
        const std::unique_ptr<LibraryTreeService> service = libraryMergeServiceOf(guarded);
        co_await service->keepBoth(std::move(documentId), std::move(targetId));
    };
    calls.undoMerge = [guarded](QString documentId) -> QCoro::Task<void> {
        const std::unique_ptr<LibraryTreeService> service = libraryMergeServiceOf(guarded);
        co_await service->undoMerge(std::move(documentId));
    };
    return calls;
}

} // namespace tolvik
