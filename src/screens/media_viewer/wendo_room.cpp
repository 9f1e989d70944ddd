#include "screens/media_viewer/wendo_room.h"

#include "providers/assistant/assistant_home_room.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/holder/chat_select_hook.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/drafts/drafts_notifier.h"
#include "providers/state/state_container.h"
#include "widgets/common/snack_bar_host.h"

namespace tolvik {

QCoro::Task<std::optional<QString>> wendoRoomId(QPointer<QWidget> context, StateContainer& container,
                                                AssistantRoomFinder finder)
{
    QPointer<StateContainer> state(&container);
    const AccountCheck sameAccount = accountCheck(container);
    std::optional<QString> found;
    if (finder)
        found = co_await finder();
    else if (const std::optional<QString> known = container.read(assistantRoomTargetIdProvider).state())
        found = known;
    else
        found = co_await retryAssistantHome(container);
    if (found && !found->isEmpty())
        co_return found;
    if (context && state && sameAccount()) {
        if (SnackBarHost* host = SnackBarHost::forWidget(context)) {
            SnackBarRequest notice;
            notice.text = QStringLiteral("Couldn't reach Wendo. Check your connection.");
            notice.durationMs = kWendoNoticeMs;
            host->show(std::move(notice));
        }
    }
    co_return std::nullopt;
}

QCoro::Task<void> stageForWendo(QPointer<QWidget> context, StateContainer& container, QString text,
                                AssistantRoomFinder finder)
{
    QPointer<StateContainer> state(&container);
    const AccountCheck sameAccount = accountCheck(container);
    const std::optional<QString> roomId = co_await wendoRoomId(context, container, std::move(finder));
    if (!roomId || !context || !state || !sameAccount())
        co_return;
    state->read(chatSelectHookProvider).selectChat(*roomId);
    // What the user had typed there stays, under the text.
    state->read(draftsNotifierProvider).offerText(*roomId, text);
}

} // namespace tolvik
