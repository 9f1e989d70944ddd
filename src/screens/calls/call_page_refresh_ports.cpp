#include "screens/calls/call_page_refresh_ports.h"

#include "providers/calls/call_page/call_page_ports.h"
#include "providers/chat/history/room_history_sync.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/documents/documents_state.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "utils/async/spawn.h"

#include <QPointer>

namespace tolvik {

void addRefreshWindowPorts(CallPageWindowPorts& window, StateContainer& container)
{
    QPointer<StateContainer> state(&container);
    window.refreshRoomMessages = [state]() -> QCoro::Task<void> {
        if (!state || !sessionOf(*state))
            co_return;
        co_await ChatNotifier::of(*state).history().sync().refreshMessages();
    };
    window.refreshProviders = [state] {
        if (!state || !sessionOf(*state))
            return;
        spawn(state->read(allDocumentsProvider).refreshDocuments(), "documents after a call");
        // A forced reload keeps the lists' filters and open views, where dropping the holder would not.
        spawn(state->read(taskProvider).list().loadTasks(true), "tasks after a call");
    };
}

} // namespace tolvik
