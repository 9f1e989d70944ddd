#include "screens/assistant/ask_wendo_library.h"

#include "core/chat/mention_tokens.h"
#include "models/chat/rooms/chat_room.h"
#include "models/documents/document.h"
#include "providers/assistant/own_assistant_participant.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/holder/chat_select_hook.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/drafts/drafts_notifier.h"
#include "providers/library/library_actions.h"
#include "providers/linked_work/linked_threads.h"
#include "providers/state/state_container.h"
#include "widgets/library/right_hand_pane.h"

namespace tolvik {

namespace {

bool askWendoLibraryStillOn(const QPointer<StateContainer>& state, const AccountCheck& sameAccount, const QString& pageId)
{
    if (!state || !sameAccount())
        return false;
    const std::optional<Document> active = state->read(activeDocumentProvider).state();
    return active && active->id == pageId;
}

QCoro::Task<bool> askWendoOpenRoomWithStarter(StateContainer& container, QString pageId, QString starter)
{
    QPointer<StateContainer> state(&container);
    const AccountCheck sameAccount = accountCheck(container);
    QString roomId;
    try {
        roomId = co_await openDocumentDiscussion(container, pageId);
    } catch (const std::exception&) {
        // No room: no conversation, and nothing of its own to say.
        co_return false;
    }
    // The user moved on to another page meanwhile.
    if (!askWendoLibraryStillOn(state, sameAccount, pageId))
        co_return false;
    state->read(draftsNotifierProvider).offerText(roomId, addressedToAssistant(*state, starter));
    state->read(chatSelectHookProvider).selectChat(roomId);
    co_return true;
}

QCoro::Task<bool> askWendoOpenPrivateThreadWithStarter(StateContainer& container, QString pageId, QString starter)
{
    QPointer<StateContainer> state(&container);
    const AccountCheck sameAccount = accountCheck(container);
    const LinkedThreadCalls calls = container.read(linkedThreadCallsProvider).state();
    std::optional<ChatRoom> thread;
    try {
        thread = co_await calls.startPrivateWendoThread(pageId, starter);
    } catch (const std::exception&) {
        co_return false;
    }
    if (!thread || !askWendoLibraryStillOn(state, sameAccount, pageId))
        co_return false;
    calls.openLinkedThread(*thread);
    co_return true;
}

QCoro::Task<bool> askWendoConversationAbout(StateContainer& state, bool wide, QString pageId, QString starter)
{
    if (!wide)
        co_return false;
    if (state.read(linkedWorkAvailableProvider).state())
        co_return co_await askWendoOpenPrivateThreadWithStarter(state, pageId, starter);
    co_return co_await askWendoOpenRoomWithStarter(state, pageId, starter);
}

QCoro::Task<std::optional<Document>> askWendoDocumentFor(StateContainer& container, QString pageId)
{
    if (std::optional<OpenDocument> open = container.read(openDocumentsProvider).find(pageId))
        co_return open->document;
    // Only pages already loaded: reading the list here would start a load of its own.
    if (container.contains(allDocumentsProvider)) {
        for (const Document& document : container.read(allDocumentsProvider).state().allDocuments) {
            if (document.id == pageId)
                co_return document;
        }
    }
    try {
        co_return co_await fetchDocument(container, pageId);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

} // namespace

QString addressedToAssistant(StateContainer& state, const QString& text)
{
    const std::optional<ChatParticipant> assistant = state.read(ownAssistantParticipantProvider).state();
    if (!assistant)
        return text;
    return buildMentionToken(QStringLiteral("agent"), assistant->id, state.read(ownAssistantSharedNameProvider).state()) +
           QLatin1Char(' ') + text;
}

QCoro::Task<std::optional<QString>> createWithWendo(QPointer<QWidget> context, StateContainer& container,
                                                    LibraryActions& actions, std::optional<QString> parentId,
                                                    QString starter, std::optional<QString> kind,
                                                    std::optional<QString> lifecycle)
{
    const bool wide = hasRightHandPane(context);
    std::optional<LibraryPageCreation> creation = actions.createNow(kind, lifecycle, parentId);
    if (!creation)
        co_return std::nullopt;
    QPointer<StateContainer> state(&container);
    const AccountCheck sameAccount = accountCheck(container);
    const std::optional<QString> chatId = container.read(chatSelectHookProvider).state();
    // A new page is named first: its title takes the caret once its editor is up.
    ValueNotifier<std::optional<QString>>& titleFocus = container.read(pendingDocumentTitleFocusProvider);
    titleFocus.setState(creation->page.id);
    container.read(openDocumentsProvider).openCreated(creation->page, chatId);
    const QString optimisticId = creation->page.id;

    const std::optional<Document> created = co_await creation->created.task();
    if (!created)
        co_return std::nullopt;
    if (!state || !sameAccount())
        co_return created->id;
    // The stored page takes the optimistic one's place while it is still in front.
    if (created->id != optimisticId) {
        const std::optional<Document> active = state->read(activeDocumentProvider).state();
        if (active && active->id == optimisticId) {
            ValueNotifier<std::optional<QString>>& focus = state->read(pendingDocumentTitleFocusProvider);
            if (focus.state() == optimisticId)
                focus.setState(created->id);
            state->read(openDocumentsProvider).openCreated(*created, chatId);
        }
    }
    co_await askWendoConversationAbout(*state, wide, created->id, starter);
    co_return created->id;
}

QCoro::Task<void> openWithWendo(QPointer<QWidget> context, StateContainer& container, QString pageId)
{
    const bool wide = hasRightHandPane(context);
    QPointer<StateContainer> state(&container);
    const AccountCheck sameAccount = accountCheck(container);
    const std::optional<Document> page = co_await askWendoDocumentFor(container, pageId);
    if (!page || !state || !sameAccount())
        co_return;
    state->read(openDocumentsProvider).openCreated(*page, state->read(chatSelectHookProvider).state());
    co_await askWendoConversationAbout(*state, wide, page->id, QString::fromUtf8(kWrapUpPagePrompt));
}

} // namespace tolvik
