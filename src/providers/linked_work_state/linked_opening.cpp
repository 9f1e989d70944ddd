#include "providers/linked_work_state/linked_opening.h"

#include "models/chat/rooms/chat_room.h"
#include "models/chat/rooms/pending_rooms.h"
#include "models/linked_work_views/linked_work_view.h"
#include "providers/assistant/own_assistant.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/composer/composer_send_ops.h"
#include "providers/chat/composer/composer_state_providers.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/hydrate_room.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/chat/threads/thread_starter.h"
#include "providers/documents/documents_state.h"
#include "providers/linked_work/open_task_room.h"
#include "providers/linked_work_state/linked_work_state.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"

#include <QPointer>

namespace tolvik {

namespace {

std::optional<QString> linkedOpeningUserId(StateContainer& state)
{
    const AppAuthState& auth = state.read(authProvider).state();
    if (!auth.isAuthenticated || !auth.user || auth.user->id.isEmpty())
        return std::nullopt;
    return auth.user->id;
}

const QList<ChatRoom>& linkedOpeningRooms(StateContainer& state)
{
    return state.read(roomsNotifierProvider).state().chatRooms;
}

// The parent room a pending thread goes under.
enum class LinkedThreadParent { document, task };

QCoro::Task<std::optional<ChatRoom>> linkedOpeningParent(StateContainer& state, LinkedThreadParent kind, QString id,
                                                          bool following)
{
    if (kind == LinkedThreadParent::document)
        co_return co_await ensureDocumentRoom(state, std::move(id));
    co_return co_await ensureTaskRoom(state, std::move(id), following);
}

template <typename Map, typename Value>
void linkedOpeningStage(StateContainer& state, const Provider<ValueNotifier<Map>>& provider, const QString& key,
                        Value value)
{
    auto& holder = state.read(provider);
    Map next = holder.state();
    next.insert(key, std::move(value));
    holder.setState(std::move(next));
}

// Stages a new pending private thread with the own assistant under the parent that `kind` finds.
QCoro::Task<std::optional<ChatRoom>> linkedOpeningStart(StateContainer& container, LinkedThreadParent kind, QString id,
                                                         bool following, std::optional<QString> hint,
                                                         QStringList seat, std::optional<QString> taskId)
{
    QPointer<StateContainer> state(&container);
    const std::optional<QString> userId = linkedOpeningUserId(container);
    if (!userId)
        co_return std::nullopt;
    const AccountCheck sameAccount = accountCheck(container);
    const std::optional<QString> assistantId = co_await container.read(ownAssistantProvider).resolveActorId();
    if (!assistantId || assistantId->isEmpty() || !state || !sameAccount())
        co_return std::nullopt;
    const std::optional<ChatRoom> parent = co_await linkedOpeningParent(*state, kind, std::move(id), following);
    if (!parent || !state || !sameAccount())
        co_return std::nullopt;

    const Instant now = sessionOrNoAccount(*state)->process().clock.now();
    const ChatRoom thread = buildPendingStandaloneThreadRoom(*userId, *parent, true, now);
    QStringList seats{*assistantId};
    for (const QString& actor : std::as_const(seat))
        if (!seats.contains(actor))
            seats.append(actor);
    linkedOpeningStage(*state, pendingThreadSeatsProvider, thread.id, seats);
    if (taskId)
        linkedOpeningStage(*state, pendingThreadTasksProvider, thread.id, *taskId);
    if (hint && !hint->trimmed().isEmpty())
        linkedOpeningStage(*state, composerHintsProvider, thread.id, *hint);
    co_return thread;
}

} // namespace

QCoro::Task<std::optional<ChatRoom>> ensureDocumentRoom(StateContainer& container, QString documentId)
{
    if (std::optional<ChatRoom> held = documentRoomOf(linkedOpeningRooms(container), documentId))
        co_return held;
    QPointer<StateContainer> state(&container);
    try {
        const QString roomId = co_await openDocumentDiscussion(container, documentId);
        if (!state)
            co_return std::nullopt;
        co_return co_await hydrateRoom(*state, roomId);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<ChatRoom>> ensureTaskRoom(StateContainer& container, QString taskId, bool following)
{
    // Without following, the held room may be one the user may no longer post in: ask the server.
    if (following) {
        if (std::optional<ChatRoom> held = taskRoomOf(linkedOpeningRooms(container), taskId))
            co_return held;
    }
    QPointer<StateContainer> state(&container);
    try {
        const OpenTaskRoom opener = container.read(openTaskRoomProvider).state();
        const QString roomId = co_await opener(taskId);
        if (!state)
            co_return std::nullopt;
        co_return co_await hydrateRoom(*state, roomId);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<ChatRoom>> startPrivateWendoThread(StateContainer& state, QString documentId,
                                                             std::optional<QString> hint, QStringList seat)
{
    co_return co_await linkedOpeningStart(state, LinkedThreadParent::document, std::move(documentId), false,
                                          std::move(hint), std::move(seat), std::nullopt);
}

QCoro::Task<std::optional<ChatRoom>> startPrivateWendoThreadOnTask(StateContainer& state, QString taskId,
                                                                   bool following, QStringList seat)
{
    const QString task = taskId;
    co_return co_await linkedOpeningStart(state, LinkedThreadParent::task, std::move(taskId), following,
                                          std::nullopt, std::move(seat), task);
}

std::optional<bool> followsTaskGoal(StateContainer& state, const QString& taskId)
{
    const std::optional<TaskLinkedFacts>& facts = state.read(taskLinkedFactsProvider(taskId)).state();
    if (!facts)
        return std::nullopt;
    return facts->following;
}

namespace {

// The frames hold their own copies: a hook may be replaced while one waits.
QCoro::Task<std::optional<ChatRoom>> linkedHookTaskRoom(QPointer<StateContainer> state, QString taskId, bool following)
{
    if (!state)
        co_return std::nullopt;
    co_return co_await ensureTaskRoom(*state, std::move(taskId), following);
}

QCoro::Task<std::optional<ChatRoom>> linkedHookDocumentRoom(QPointer<StateContainer> state, QString documentId)
{
    if (!state)
        co_return std::nullopt;
    co_return co_await ensureDocumentRoom(*state, std::move(documentId));
}

QCoro::Task<std::optional<ChatRoom>> linkedHookTaskThread(QPointer<StateContainer> state, QString taskId,
                                                          QStringList seat)
{
    if (!state)
        co_return std::nullopt;
    const bool following = followsTaskGoal(*state, taskId).value_or(false);
    co_return co_await startPrivateWendoThreadOnTask(*state, std::move(taskId), following, std::move(seat));
}

QCoro::Task<std::optional<ChatRoom>> linkedHookDocumentThread(QPointer<StateContainer> state, QString documentId,
                                                              QStringList seat)
{
    if (!state)
        co_return std::nullopt;
    co_return co_await startPrivateWendoThread(*state, std::move(documentId), std::nullopt, std::move(seat));
}

void linkedOpeningFillHooks(const QPointer<StateContainer>& state, ComposerRouting::Hooks& hooks)
{
    hooks.taskHasRoom = [state](const QString& taskId) -> std::optional<bool> {
        if (!state)
            return std::nullopt;
        return followsTaskGoal(*state, taskId);
    };
    hooks.ensureTaskRoom = [state](QString taskId, bool following) {
        return linkedHookTaskRoom(state, std::move(taskId), following);
    };
    hooks.ensureDocumentRoom = [state](QString documentId) {
        return linkedHookDocumentRoom(state, std::move(documentId));
    };
    hooks.startPrivateWendoThreadOnTask = [state](QString taskId, QStringList seat) {
        return linkedHookTaskThread(state, std::move(taskId), std::move(seat));
    };
    hooks.startPrivateWendoThread = [state](QString documentId, QStringList seat) {
        return linkedHookDocumentThread(state, std::move(documentId), std::move(seat));
    };
}

} // namespace

void installLinkedWorkComposerHooks(StateContainer& container)
{
    QPointer<StateContainer> state(&container);
    ComposerHooksFill fill;
    fill.fill = [state](ComposerRouting::Hooks& hooks) { linkedOpeningFillHooks(state, hooks); };
    container.read(composerHooksFillProvider).setState(fill);
    // The routing made before this keeps its hooks until the next account: fill it too.
    fill.fill(ChatNotifier::of(container).actions().composerRouting().hooks());
}

} // namespace tolvik
