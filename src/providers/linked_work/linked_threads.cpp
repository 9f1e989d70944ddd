#include "providers/linked_work/linked_threads.h"

#include "models/chat/rooms/chat_room.h"
#include "providers/state/state_container.h"

namespace tolvik {

const Provider<ValueNotifier<bool>> linkedWorkAvailableProvider{
    "linkedWorkAvailableProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<bool>>(false); }};

// Until the linked-work column installs its own, there is no thread to open
// beside a page (and linked work is not available, so nothing asks for one).
const Provider<ValueNotifier<LinkedThreadCalls>> linkedThreadCallsProvider{
    "linkedThreadCallsProvider", [](StateContainer&) {
        LinkedThreadCalls calls;
        calls.startPrivateWendoThread = [](QString, QString) -> QCoro::Task<std::optional<ChatRoom>> {
            co_return std::nullopt;
        };
        calls.openLinkedThread = [](const ChatRoom&) {};
        return std::make_unique<ValueNotifier<LinkedThreadCalls>>(std::move(calls));
    }};

} // namespace tolvik
