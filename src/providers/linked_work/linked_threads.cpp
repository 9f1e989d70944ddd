#include "providers/linked_work/linked_threads.h"

#include "providers/chat/chat_select_hook.h"
#include "providers/documents/open_documents.h"
#include "providers/state/state_container.h"

#include <QPointer>

namespace tolvik {

const Provider<ValueNotifier<bool>> linkedWorkAvailableProvider{
    "linkedWorkAvailableProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<bool>>(false); }};

const Provider<ValueNotifier<LinkedThreadCalls>> linkedThreadCallsProvider{
    "linkedThreadCallsProvider", [](StateContainer& container) {
        LinkedThreadCalls calls;
        calls.startPrivateWendoThread = [](QString, QString) -> QCoro::Task<std::optional<ChatRoom>> {
            co_return std::nullopt;
        };
        QPointer<StateContainer> state(&container);
        calls.openLinkedThread = [state](const ChatRoom& room) {
            if (!state)
                return;
            state->read(openDocumentsProvider).closeSecondary();
            state->read(chatSelectHookProvider).selectChat(room.id);
        };
        return std::make_unique<ValueNotifier<LinkedThreadCalls>>(std::move(calls));
    }};

} // namespace tolvik
