#include "screens/chat/message_bubble_wiring.h"

#include "providers/agents/agent_task_summary.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/chat_window_hooks.h"
#include "providers/link_previews/link_previews_provider.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/sends/message_commands.h"
#include "providers/chat/rooms/chat_account_calls.h"
#include "providers/chat/rooms/room_by_id_provider.h"
#include "providers/chat/sends/room_sends.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "utils/async/spawn.h"
#include "screens/chat/composer/composer_mentions.h"
#include "widgets/chat/composer/message_edit_field.h"
#include "screens/chat/views/transcript/pr_review_message.h"

#include <QPointer>

#include <stdexcept>

namespace tolvik {

namespace {

// One task of an accepted plan, through the window's task store; a create that gives no task
// fails with the store's text, so the card reports it.
[[nodiscard]] QCoro::Task<void> bubbleWiringCreatePlanTask(QPointer<StateContainer> state, NewTaskRequest request)
{
    if (!state)
        throw std::runtime_error("the window is gone");
    QPointer<TaskNotifier> tasks(&state->read(taskProvider));
    const std::optional<Task> created = co_await tasks->creates().createTask(std::move(request));
    if (created)
        co_return;
    const std::optional<QString> error = tasks ? tasks->state().error : std::nullopt;
    throw std::runtime_error(error.value_or(QStringLiteral("Failed to create task")).toStdString());
}

} // namespace

void wireFailedSends(MessageBubbleContext& context, StateContainer& container, ChatNotifier* chat)
{
    QPointer<StateContainer> state(&container);
    QPointer<ChatNotifier> holder(chat ? chat : &container.read(chatProvider));
    context.refusalOf = [state](const QString& messageId) -> std::optional<QString> {
        if (!state)
            return std::nullopt;
        const SendRefusals& refusals = state->read(sendRefusalsProvider).state();
        const auto it = refusals.constFind(messageId);
        return it == refusals.cend() ? std::nullopt : std::optional<QString>(*it);
    };
    context.callbacks.retryFailed = [holder](const QString& roomId, const QString& messageId) {
        if (holder)
            spawn(holder->actions().sends().retryV2FailedMessage(roomId, messageId), "send a failed message again");
    };
    context.callbacks.discardFailed = [holder](QString roomId, QString messageId) -> QCoro::Task<void> {
        if (!holder)
            co_return;
        co_await holder->actions().sends().discardV2FailedMessage(roomId, messageId);
    };
    context.callbacks.accountCheck = [state]() -> std::function<bool()> {
        if (!state)
            return [] { return false; };
        return accountCheck(*state);
    };
}

void wireLinkPreviews(MessageBubbleContext& context, StateContainer& container)
{
    context.previews = container.read(linkPreviewsProvider).previews();
}

void wireAgentReplies(MessageBubbleContext& context, StateContainer& container, ChatNotifier* chat)
{
    QPointer<StateContainer> state(&container);
    QPointer<ChatNotifier> holder(chat ? chat : &container.read(chatProvider));
    context.contentActions.sendReply = [holder](const QString& text) {
        if (holder)
            spawn(holder->actions().sends().sendMessage(text, MessageType::text), "send a chosen option");
    };
    context.contentActions.roomMessages = [state](const QString& roomId) {
        return state ? state->read(messageCacheNotifierProvider).state().messagesByChatId.value(roomId)
                     : QList<ChatMessage>();
    };
    context.contentActions.watchThreadRoom = [state](const QString& roomId, QObject* context,
                                                     std::function<void(const std::optional<ChatRoom>&)> told) {
        if (state)
            listen(state->read(roomByIdProvider(roomId)), context, std::move(told), true);
    };
    // A review card follows the account's run events and reconnects.
    context.contentActions.prReviewCard = [state](const ChatMessage&, const QString& agentTaskId) -> QWidget* {
        PrReviewMessageSources sources;
        sources.fetch = [state](QString taskId) { return agentTaskSummaryFor(state, std::move(taskId)); };
        // The account's inbox and gateway as they are when the card starts following.
        sources.watchRun = [state](QString runId, std::function<void(InboxEvent)> sink) -> std::function<void()> {
            if (!state)
                return [] {};
            return state->read(chatAccountCallsProvider).watchAgentRun(std::move(runId), std::move(sink));
        };
        sources.onReconnect = [state](std::function<void()> hook) -> std::function<void()> {
            if (!state)
                return [] {};
            return state->read(chatAccountCallsProvider).onGatewayReconnect(std::move(hook));
        };
        return new PrReviewMessage(agentTaskId, std::move(sources));
    };
    context.contentActions.createTask = [state](NewTaskRequest request) -> QCoro::Task<void> {
        return bubbleWiringCreatePlanTask(state, std::move(request));
    };
    // A run is stopped or retried for the account signed in at the press.
    context.contentActions.stopAgentRun = [state](const QString& runId) -> QCoro::Task<bool> {
        if (!state)
            throw std::runtime_error("the window is gone");
        return state->read(chatAccountCallsProvider).stopAgentRun(runId);
    };
    context.contentActions.retryAgentTurn = [state](const QString& runId) -> QCoro::Task<void> {
        if (!state)
            throw std::runtime_error("the window is gone");
        return state->read(chatAccountCallsProvider).retryAgentTurn(runId);
    };
    // An agent's chart or image goes into a document the user picks.
    context.contentActions.addToDocument = [state](QWidget* context, const Json& nodes, const QString& label) {
        if (!state)
            return;
        // The document pages lend the sheet; the chat screens sit below them.
        const auto add = state->read(chatWindowHooksProvider).hooks().addToDocument;
        if (add)
            add(context, *state, nodes, label);
    };
}

void wireMessageEdits(MessageBubbleContext& context, StateContainer& container, ChatNotifier* chat)
{
    QPointer<ChatNotifier> holder(chat ? chat : &container.read(chatProvider));
    context.saveEdit = [holder](QString messageId, QString text) -> QCoro::Task<void> {
        if (!holder)
            throw std::runtime_error("the chat state is gone");
        co_await holder->actions().messageCommands().editMessage(messageId, text);
    };
    StateContainer* state = &container;
    context.editMentions = [state](MessageEditField& editor) {
        return makeEditFieldMentions(editor, ComposerMentionContext::forWindow(*state));
    };
}

} // namespace tolvik
