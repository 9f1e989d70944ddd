#include "screens/release/release_card_rows.h"

#include "core/chat/chat_preview_text.h"
#include "core/features/app_feature.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/tasks/links/task_release_sources.h"
#include "providers/state/state_container.h"
#include "providers/tasks/links/task_link_hooks.h"
#include "screens/chat/room_side_slot.h"
#include "utils/async/spawn.h"
#include "widgets/display/web_link.h"
#include "screens/release/release_card.h"
#include "widgets/release/release_review_card.h"

#include <QHBoxLayout>
#include <QPointer>

namespace tolvik {

namespace {

QWidget* releaseRowAlignedStart(QWidget* card)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("release-card-row"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(card, 1, Qt::AlignLeft | Qt::AlignTop);
    return row;
}

std::function<void()> releaseOpenTask(StateContainer& state, QWidget* context, const QString& taskId)
{
    QPointer<StateContainer> holder(&state);
    QPointer<QWidget> where(context);
    return [holder, where, taskId] {
        if (!holder)
            return;
        TaskLinkHooks& hooks = holder->read(taskLinkHooksProvider).hooks();
        if (hooks.openTaskFromChat)
            hooks.openTaskFromChat(where, taskId);
    };
}

ReleaseLinkOpener releaseLinkOpener(StateContainer& state, QWidget* context)
{
    QPointer<StateContainer> holder(&state);
    QPointer<QWidget> where(context);
    return [holder, where](const QString& target) {
        if (target.startsWith(QLatin1String("task:"))) {
            if (holder)
                releaseOpenTask(*holder, where, target.mid(5))();
            return;
        }
        sayIfNotOpened(where, openWebLink(target));
    };
}

} // namespace

ThreadReplySummary releaseThreadSummary(const ReleaseCardData& card, const ChatRoom& thread)
{
    ThreadReplySummary summary;
    const QString sender = thread.lastMessageSender.value_or(QString());
    summary.sender = sender.isEmpty() ? card.reply.sender : sender;
    const QString text = chatPreviewText(thread.lastMessageContent.value_or(QString())).trimmed();
    summary.text = text.isEmpty() ? card.reply.text : text;
    summary.replies = thread.messageCount;
    summary.unread = thread.unreadCount;
    return summary;
}

bool releaseCardsOn(StateContainer& state)
{
    return state.read(featurePolicyDecisionProvider(AppFeature::releaseFlowCards)).state().available;
}

QWidget* releaseCardRowOf(StateContainer& state, const ChatMessage& message, QWidget* context)
{
    if (message.isDeleted || !releaseCardsOn(state))
        return nullptr;
    std::optional<ReleaseCardData> card = ReleaseCardData::fromMessage(message);
    if (!card)
        return nullptr;
    ReleaseCardInputs inputs;
    inputs.card = *card;
    if (card->taskId && !card->taskId->isEmpty())
        inputs.onOpenTask = releaseOpenTask(state, context, *card->taskId);
    const RoomsByMessage& threads = state.read(threadsBySourceMessageProvider).state();
    const auto thread = threads.constFind(message.id);
    if (thread != threads.constEnd()) {
        inputs.replySummary = releaseThreadSummary(*card, *thread);
        QPointer<StateContainer> holder(&state);
        const QString threadId = thread->id;
        inputs.onOpenThread = [holder, threadId] {
            if (holder)
                spawn(ChatNotifier::of(*holder).opening().selectChat(threadId), "open a release thread");
        };
    }
    ReleaseCardHost host;
    host.state = &state;
    host.openLink = releaseLinkOpener(state, context);
    host.gates = state.read(stagesReleaseGateSourceProvider).state();
    return releaseRowAlignedStart(new ReleaseCard(std::move(inputs), std::move(host)));
}

QWidget* releaseReviewCardRowOf(StateContainer& state, const ChatMessage& message, QWidget* context)
{
    if (message.isDeleted || !releaseCardsOn(state))
        return nullptr;
    std::optional<ReleaseReviewCardData> review = ReleaseReviewCardData::fromMessage(message);
    if (!review)
        return nullptr;
    std::function<void()> openTask;
    if (review->taskId && !review->taskId->isEmpty())
        openTask = releaseOpenTask(state, context, *review->taskId);
    return releaseRowAlignedStart(
        new ReleaseReviewCard(std::move(*review), std::move(openTask), releaseLinkOpener(state, context)));
}

void installReleaseCardRows(StateContainer& state)
{
    auto& sideViews = state.read(roomSideViewsProvider);
    const std::shared_ptr<const RoomSideViews> before = sideViews.state();
    auto side = before ? std::make_shared<RoomSideViews>(*before) : std::make_shared<RoomSideViews>();
    side->releaseCardsOn = [](StateContainer& window) { return releaseCardsOn(window); };
    side->releaseCardRow = [](StateContainer& window, const ChatMessage& message, QWidget* context) {
        return releaseCardRowOf(window, message, context);
    };
    side->releaseReviewCardRow = [](StateContainer& window, const ChatMessage& message, QWidget* context) {
        return releaseReviewCardRowOf(window, message, context);
    };
    sideViews.setState(std::move(side));
}

} // namespace tolvik
