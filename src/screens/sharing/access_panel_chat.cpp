#include "screens/sharing/access_panel_state.h"

#include "models/chat/messages/chat_message.h"
#include "providers/chat/rooms/chat_account_calls.h"
#include "providers/sharing/share_providers.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"

#include <QUuid>

namespace tolvik {

namespace {

QCoro::Task<std::optional<QString>> accessPanelUndoChatShare(QPointer<StateContainer> container,
                                                             std::optional<QString> me,
                                                             std::function<bool()> sameAccount, QString postedId,
                                                             std::optional<QString> grantId, QString chatName,
                                                             ShareResourceKey key)
{
    if (!me || !sameAccount())
        co_return std::nullopt; // another account is signed in now
    try {
        if (!container)
            co_return std::nullopt;
        const bool deleted = co_await container->read(chatAccountCallsProvider).deleteOwnMessage(postedId, *me, sameAccount);
        if (!deleted)
            co_return std::nullopt; // signed out since
        if (!sameAccount())
            co_return std::nullopt;
        if (grantId && container)
            co_await container->read(shareProvider(key)).removeShare(*grantId, me);
        if (container)
            container->read(shareSummaryProvider(key)).refreshNow();
    } catch (...) {
        co_return QStringLiteral("Couldn't remove it from ") + chatName;
    }
    co_return std::nullopt;
}

} // namespace

QCoro::Task<void> AccessPanelState::shareInChat(AccessChat chat)
{
    if (!_container)
        co_return;
    QPointer<StateContainer> container = _container;
    const std::optional<QString> me = container->read(shareUserIdProvider).state();
    // True while the same account is signed in on this window.
    const std::function<bool()> sameAccount = [container, me] {
        return container && container->read(shareUserIdProvider).state() == me;
    };
    const AccessTarget target = _target;
    const UndoNotice undoNotice = _undoNotice;
    const QString messageId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const RoomShareResult posted =
        co_await container->read(shareProvider(target.key())).postToRoom(messageId, chat.id);
    if (container && sameAccount()) {
        container->read(shareSummaryProvider(target.key())).refreshNow();
        spawn(container->read(shareProvider(target.key())).loadShares(), "access.chatReload");
    }
    if (!undoNotice)
        co_return;
    const QString postedId = posted.messageId.isEmpty() ? messageId : posted.messageId;
    const std::optional<QString> grantId = posted.shareId;
    const QString chatName = chat.name;
    // Arguments by value: the snack bar may drop this function while it runs.
    UndoStep undo = [container, me, sameAccount, postedId, grantId, chatName, target]() {
        return accessPanelUndoChatShare(container, me, sameAccount, postedId, grantId, chatName, target.key());
    };
    undoNotice(QStringLiteral("Shared in ") + chat.name, std::move(undo));
}

} // namespace tolvik
