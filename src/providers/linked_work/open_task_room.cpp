#include "providers/linked_work/open_task_room.h"

#include "providers/state/state_container.h"
#include "services/backend/backend_api_exception.h"
#include "services/chat/chat_service.h"
#include "services/session/account_session.h"

#include <QPointer>

namespace tolvik {

QCoro::Task<QString> openTaskRoomIn(StateContainer& state, QString taskId)
{
    AccountSession* session = state.session();
    if (!session)
        throw BackendApiException::notAuthenticated();
    co_return co_await session->chat().materializePendingTaskChat(std::move(taskId));
}

const Provider<ValueNotifier<OpenTaskRoom>> openTaskRoomProvider{
    "openTaskRoomProvider", [](StateContainer& container) {
        QPointer<StateContainer> window(&container);
        OpenTaskRoom opener{[window](QString taskId) -> QCoro::Task<QString> {
            if (!window)
                throw BackendApiException::notAuthenticated();
            return openTaskRoomIn(*window, std::move(taskId));
        }};
        return std::make_unique<ValueNotifier<OpenTaskRoom>>(std::move(opener));
    }};

} // namespace tolvik
