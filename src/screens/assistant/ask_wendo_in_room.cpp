#include "screens/assistant/ask_wendo_in_room.h"

#include "providers/chat/holder/chat_window_hooks.h"
#include "providers/chat/rooms/room_by_id_provider.h"
#include "providers/state/state_container.h"
#include "widgets/common/snack_bar_host.h"

#include <functional>

namespace tolvik {

QCoro::Task<bool> askWendoInRoomOf(QPointer<QWidget> context, StateContainer& container, WendoSubject subject,
                                   QString prompt, bool stage)
{
    QPointer<StateContainer> state(&container);
    const AccountCheck sameAccount = accountCheck(container);
    const std::function<void(const QString&)> notify = [context, state, sameAccount](const QString& sentence) {
        if (!context || !state || !sameAccount())
            return;
        if (SnackBarHost* host = SnackBarHost::forWidget(context)) {
            SnackBarRequest notice;
            notice.text = sentence;
            host->show(std::move(notice));
        }
    };

    std::optional<ChatRoom> thread;
    QString failure;
    try {
        if (stage)
            thread = co_await stageWendoDraft(container, subject.taskId, prompt);
        else
            thread = co_await openWendoThread(container, subject);
    } catch (const AskWendoFailure& error) {
        failure = error.message();
    }
    if (!thread) {
        notify(failure);
        co_return false;
    }
    if (context && state)
        openThreadFrom(context, *state, *thread);
    if (!stage && state) {
        try {
            co_await sendPromptToWendo(*state, *thread, prompt, sameAccount);
        } catch (const AskWendoFailure& error) {
            notify(error.message());
        }
    }
    co_return true;
}

QCoro::Task<bool> openWendoThreadById(QPointer<QWidget> context, StateContainer& container, QString roomId)
{
    QPointer<StateContainer> state(&container);
    const AccountCheck sameAccount = accountCheck(container);
    std::optional<ChatRoom> room = container.read(roomByIdProvider(roomId)).state();
    if (!room) {
        const AskWendoCalls calls = container.read(askWendoCallsProvider).state();
        try {
            room = co_await calls.hydrateRoom(roomId);
        } catch (const std::exception&) {
            co_return false;
        }
    }
    if (!room || !context || !state || !sameAccount())
        co_return false;
    openThreadFrom(context, *state, *room);
    co_return true;
}

} // namespace tolvik
