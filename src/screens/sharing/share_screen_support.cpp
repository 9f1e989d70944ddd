#include "screens/sharing/share_screen_support.h"

#include "core/features/app_feature.h"
#include "models/chat/composer/message_attachments.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/chat_select_hook.h"
#include "providers/chat/composer/conversation_starts.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/wallet/currency_notifier.h"
#include "screens/chat_list/chat_detail_page.h"
#include "providers/sharing/share_send_queue.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "screens/forwarding/share_sent_moment.h"
#include "widgets/routing/router_view.h"

#include <QTimer>
#include <QWidget>

#include <stdexcept>

namespace tolvik {

namespace share_screen_detail {

QCoro::Task<ChatRoom> shareFindDirect(QPointer<StateContainer> state, QString userId, std::optional<QString> teamId)
{
    if (!state || !state->contains(chatProvider))
        throw std::runtime_error("User not authenticated");
    ConversationStarts::DirectChatOptions options;
    options.scopeTeamId = std::move(teamId);
    co_return co_await state->read(chatProvider).actions().conversations().findOrCreateDirectChat(std::move(userId),
                                                                                        std::move(options));
}

std::function<void()> shareWalletRefresh(QPointer<StateContainer> state)
{
    return [state] {
        if (state)
            spawn(state->read(currencyProvider).refreshWallet(), "wallet refresh after an award");
    };
}

QCoro::Task<void> shareShowMoment(QPointer<QWidget> window, QPointer<StateContainer> state, QWidget* avatar,
                                  QString title, int moreCount, QCoro::Task<std::optional<QStringList>> sentIds)
{
    if (!window || !state) {
        delete avatar;
        co_return;
    }
    const bool rewards = state->read(featurePolicyDecisionProvider(AppFeature::knowledgeRewards)).state().available;
    std::function<void()> refresh = shareWalletRefresh(state);
    QCoro::Task<bool> shown = ShareSentMoment::show(window->window(), avatar, rewards, std::move(sentIds),
                                                    std::move(refresh), moreCount, std::move(title), state.data());
    co_await std::move(shown);
}

} // namespace share_screen_detail

void ShareScreenNavigation::leave() const
{
    if (pop && pop())
        return;
    // A dead button otherwise.
    if (go)
        go(QStringLiteral("/"));
}

bool shareWindowIsNarrow(const QWidget& page)
{
    const QWidget* host = page.window();
    return (host ? host->width() : page.width()) < kShareNarrowWindowWidth;
}

ShareScreenNavigation shareScreenNavigation(QPointer<RouterView> router, StateContainer& state)
{
    QPointer<StateContainer> container(&state);
    ShareScreenNavigation navigation;
    navigation.go = [router](const QString& location) {
        if (router)
            router->go(location);
    };
    navigation.pop = [router] { return router && router->canPop() && router->pop(); };
    navigation.openRoomPage = [router, container](const QString& roomId) {
        if (router && container)
            ChatDetailPage::open(*router, *container, roomId);
    };
    return navigation;
}

ShareSendOps completeShareSendOps(ShareSendOps ops, StateContainer& state, QPointer<QWidget> window)
{
    QPointer<StateContainer> guarded(&state);
    if (!ops.findOrCreateDirectChat) {
        ops.findOrCreateDirectChat = [guarded](QString userId, std::optional<QString> teamId) {
            return share_screen_detail::shareFindDirect(guarded, std::move(userId), std::move(teamId));
        };
    }
    // The window's account's staging store and share queue, reached when the send happens.
    const auto queue = [guarded]() -> ShareSendQueue& { return windowShareSendQueue(guarded.data()); };
    if (!ops.stage)
        ops.stage = [queue](const QString& roomId, Json item) { queue().stage(roomId, std::move(item)); };
    if (!ops.enqueue) {
        ops.enqueue = [queue](std::optional<QString> caption, QList<MessageMention> mentions, QStringList roomIds,
                              Json item) {
            return queue().enqueue(std::move(caption), std::move(mentions), std::move(roomIds), std::move(item));
        };
    }
    if (!ops.sentMessageIds)
        ops.sentMessageIds = [queue](QString batchId) { return queue().sentMessageIds(std::move(batchId)); };
    // The draft is the process's: it outlives the account, not the window that shows it.
    if (!ops.clearDraft) {
        ops.clearDraft = [guarded] {
            if (guarded)
                guarded->read(shareSendQueueProvider).clearDraft();
        };
    }
    if (!ops.saveDraft) {
        ops.saveDraft = [guarded](const Json& item) {
            if (guarded)
                guarded->read(shareSendQueueProvider).saveDraft(item);
        };
    }
    if (!ops.showSentMoment) {
        ops.showSentMoment = [window, guarded](QWidget* avatar, QString title, int moreCount,
                                               QCoro::Task<std::optional<QStringList>> sentIds) {
            return share_screen_detail::shareShowMoment(window, guarded, avatar, std::move(title), moreCount,
                                                        std::move(sentIds));
        };
    }
    return ops;
}

void openSharedRoom(StateContainer& state, ShareScreenNavigation navigation, const QString& roomId,
                    const std::optional<QString>& teamId, bool narrow, const char* logTag)
{
    state.read(navigationProvider).setActiveFeature(QStringLiteral("chats"));
    if (state.contains(chatProvider)) {
        ChatNotifier& chat = state.read(chatProvider);
        try {
            chat.opening().prepareChatFromPush(roomId, teamId);
        } catch (const std::exception& error) {
            debugTagged(QString::fromLatin1(logTag),
                        QStringLiteral("prepareChatFromPush failed: ") + QString::fromUtf8(error.what()));
        }
        RoomOpening::SelectChatOptions options;
        options.hintTeamId = teamId;
        spawn(chat.opening().selectChat(roomId, options), "select a shared-to room");
    } else {
        state.read(chatSelectHookProvider).selectChat(roomId);
    }
    if (navigation.go)
        navigation.go(QStringLiteral("/chats"));
    if (!narrow || !navigation.openRoomPage)
        return;
    auto open = navigation.openRoomPage;
    QTimer::singleShot(0, [open, roomId] { open(roomId); });
}

void openAfterShare(StateContainer& state, ShareScreenNavigation navigation, const QStringList& targets, bool staged,
                    bool narrow, const char* logTag)
{
    if (targets.size() != 1) {
        if (navigation.go)
            navigation.go(QStringLiteral("/chats"));
        return;
    }
    const QString& target = targets.first();
    const std::optional<ChatRoom> room = shareListedRoom(state, target);
    QString chatId = target;
    if (!staged && room && room->parentRoomId && !room->parentRoomId->isEmpty())
        chatId = room->rootRoomId && !room->rootRoomId->isEmpty() ? *room->rootRoomId : *room->parentRoomId;
    openSharedRoom(state, std::move(navigation), chatId, room ? room->teamId : std::nullopt, narrow, logTag);
}

std::optional<ChatRoom> shareListedRoom(StateContainer& state, const QString& roomId)
{
    for (const ChatRoom& room : state.read(allRoomsProvider).state()) {
        if (room.id == roomId)
            return room;
    }
    return std::nullopt;
}

} // namespace tolvik
