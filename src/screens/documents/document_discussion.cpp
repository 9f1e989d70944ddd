#include "screens/documents/document_discussion.h"

#include "models/chat/rooms/chat_room.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/linked_work/linked_threads.h"
#include "providers/state/state_container.h"
#include "screens/chat_list/open_chat_room.h"
#include "widgets/common/snack_bar.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/library/right_hand_pane.h"
#include "widgets/routing/router_view.h"

namespace tolvik {

namespace {

bool discussionInSecondaryPane(StateContainer& state, const QString& documentId)
{
    const OpenDocuments& open = state.read(openDocumentsProvider).state();
    return open.secondary && open.secondary->document.id == documentId;
}

} // namespace

QCoro::Task<void> openDocumentDiscussionRoom(QPointer<QWidget> context, StateContainer& state, QString documentId)
{
    QPointer<StateContainer> alive(&state);
    auto asking = openDocumentDiscussion(state, documentId);
    const QString roomId = co_await std::move(asking);
    if (!context || !alive)
        co_return;
    QPointer<RouterView> router(routerViewAbove(context));
    auto opening = openChatRoom(router, *alive, roomId);
    co_await std::move(opening);
}

QCoro::Task<void> askWendoAboutDocument(QPointer<QWidget> context, StateContainer& state, QString documentId)
{
    const LinkedThreadCalls calls = state.read(linkedThreadCallsProvider).state();
    const bool beside = state.read(linkedWorkAvailableProvider).state() && hasRightHandPane(context)
                        && !discussionInSecondaryPane(state, documentId) && calls.startPrivateWendoThread;
    if (!beside) {
        co_await openDocumentDiscussionRoom(context, state, documentId);
        co_return;
    }
    QPointer<StateContainer> alive(&state);
    std::optional<ChatRoom> thread;
    try {
        auto starting = calls.startPrivateWendoThread(documentId, QString());
        thread = co_await std::move(starting);
    } catch (const std::exception&) {
        thread.reset(); // told below, like a thread that could not start
    }
    if (!alive || !context)
        co_return;
    if (thread && calls.openLinkedThread) {
        calls.openLinkedThread(*thread);
        co_return;
    }
    // No fallback to the discussion: the screen stays as it was, with the reason.
    if (SnackBarHost* host = SnackBarHost::forWidget(context)) {
        SnackBarRequest request;
        request.text = QString::fromLatin1(kWendoThreadFailed);
        request.durationMs = 4000;
        request.tone = SnackBarTone::failure;
        host->show(std::move(request));
    }
}

} // namespace tolvik
