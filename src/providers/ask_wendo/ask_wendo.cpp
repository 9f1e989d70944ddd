#include "providers/ask_wendo/ask_wendo.h"

#include "core/assistant/assistant_names.h"
#include "core/chat/mention_tokens.h"
#include "models/chat/rooms/pending_rooms.h"
#include "providers/assistant/own_assistant.h"
#include "providers/auth/app_auth_state.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/rooms/room_by_id_provider.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/chat/sends/send_origin.h"
#include "providers/chat/threads/thread_starter.h"
#include "providers/drafts/drafts_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/chat/rooms/hydrate_room.h"
#include "providers/state/state_container.h"
#include "services/auth_http/api_error_message.h"
#include "services/chat/chat_service.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "services/session/account_session.h"
#include "services/auth_http/send_withheld_exception.h"
#include "utils/async/async_errors.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <QPointer>

namespace tolvik {

namespace {

// The outbox answered without a message for a reason that is not "kept for later".
class AskWendoNotDelivered : public std::runtime_error
{
public:
    AskWendoNotDelivered() : std::runtime_error("the outbox did not deliver the message") {}
};

[[noreturn]] void askWendoFail(const QString& sentence)
{
    throw AskWendoFailure(sentence);
}

// Sentences and lists are built outside the coroutines, away from GCC 12's
// coroutine frame bugs with temporaries of braced initialisers.
[[noreturn]] void askWendoFailThread(const std::exception& error)
{
    askWendoFail(QStringLiteral("Couldn't open a conversation with Wendo: ") + apiErrorMessage(error));
}

[[noreturn]] void askWendoFailStaging()
{
    askWendoFail(QStringLiteral("Couldn't open a conversation with Wendo. Please retry."));
}

[[noreturn]] void askWendoFailSend(StateContainer& state, const QString& roomId, const QString& content,
                                   const QString& failure)
{
    state.read(draftsNotifierProvider).offerText(roomId, content);
    logWarning("assistant.ask", QStringLiteral("Sending to Wendo failed: ") + failure);
    askWendoFail(QStringLiteral("Couldn't send that to Wendo. It's waiting in the conversation."));
}

QString askWendoStagedDraft(const QString& prompt)
{
    return prompt.trimmed() + QLatin1Char(' ');
}

bool askWendoKeptForLater(const std::optional<KeepResult>& kept)
{
    return kept && (*kept == KeepResult::saved || *kept == KeepResult::alreadySent);
}

QString askWendoAgentType(StateContainer& state)
{
    const std::optional<OwnAssistant>& assistant = state.read(ownAssistantProvider).state().assistant;
    return assistant ? assistant->agentType : QStringLiteral("wendo");
}

QString askWendoErrorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

std::optional<User> askWendoSignedInUser(StateContainer& state)
{
    const AppAuthState& auth = state.read(authProvider).state();
    if (!auth.isAuthenticated || !auth.user)
        return std::nullopt;
    return auth.user;
}

// The assistant's actor id, after which the account must still be the one that began.
QCoro::Task<QString> askWendoAssistantId(QPointer<StateContainer> state, AccountCheck sameAccount)
{
    const AskWendoCalls calls = state->read(askWendoCallsProvider).state();
    const std::optional<QString> actorId = co_await calls.resolveAssistantId();
    if (!actorId || actorId->isEmpty())
        askWendoFail(AskWendoFailure::unreachable());
    if (!state || !sameAccount())
        askWendoFail(AskWendoFailure::switchedAccounts());
    co_return *actorId;
}

QList<MessageMention> askWendoMentions(const QString& content)
{
    QList<MessageMention> mentions;
    for (const MentionToken& token : parseMentionTokens(content)) {
        if (token.kind != QLatin1String("user") && token.kind != QLatin1String("agent"))
            continue;
        mentions.append(MessageMention(token.id, token.label, token.start, token.end));
    }
    return mentions;
}

// Signed out there is no account to speak for.
void askWendoRequireChat(const ChatService* chat)
{
    if (!chat)
        throw NotSignedInException();
}

} // namespace

AskWendoCalls askWendoCallsOver(StateContainer& container, ChatService* chat, OutboxRegistry* outbox)
{
    QPointer<StateContainer> state(&container);
    AskWendoCalls calls;
    calls.outbox = outbox;
    calls.resolveAssistantId = [state]() -> QCoro::Task<std::optional<QString>> {
        if (!state)
            co_return std::nullopt;
        co_return co_await state->read(ownAssistantProvider).resolveActorId();
    };
    calls.materializeTaskRoom = [chat](QString taskId) -> QCoro::Task<QString> {
        askWendoRequireChat(chat);
        co_return co_await chat->materializePendingTaskChat(std::move(taskId));
    };
    calls.hydrateRoom = [state, chat](QString roomId) -> QCoro::Task<std::optional<ChatRoom>> {
        if (!state)
            co_return std::nullopt;
        askWendoRequireChat(chat);
        co_return co_await hydrateRoom(*state, std::move(roomId), chat);
    };
    calls.createPrivateThread = [chat](QString taskId, QStringList seats) -> QCoro::Task<ChatRoom> {
        askWendoRequireChat(chat);
        co_return co_await chat->createTaskThreadRoom(std::move(taskId), std::nullopt, true, std::move(seats));
    };
    calls.send = [chat](AskWendoSend message) -> QCoro::Task<ChatMessage> {
        askWendoRequireChat(chat);
        ChatSendMessageOptions options;
        options.senderAvatar = message.senderAvatar;
        options.mentions = message.mentions;
        options.turnContext = message.turnContext;
        options.withId = message.id;
        options.permit = message.permit;
        co_return co_await chat->sendMessage(message.content, MessageType::text, message.roomId, message.senderId,
                                             message.senderName, options);
    };
    return calls;
}

AskWendoFailure::AskWendoFailure(QString message) : std::runtime_error(message.toStdString()), _message(std::move(message))
{
}

QString AskWendoFailure::unreachable()
{
    return QStringLiteral("Could not reach Wendo. Check your connection.");
}

QString AskWendoFailure::switchedAccounts()
{
    return QStringLiteral("You've switched accounts.");
}

const Provider<ValueNotifier<AskWendoCalls>> askWendoCallsProvider{
    "askWendoCallsProvider", [](StateContainer& container) {
        AccountSession* session = sessionOf(container);
        return std::make_unique<ValueNotifier<AskWendoCalls>>(
            askWendoCallsOver(container, session ? &session->chat() : nullptr, session ? &session->outbox() : nullptr));
    }};

QString wendoPromptContent(const QString& assistantActorId, const QString& agentType,
                           const std::optional<QString>& userDisplayName, const QString& prompt)
{
    return buildMentionToken(QStringLiteral("agent"), assistantActorId,
                             ownerAttributedAssistantName(userDisplayName, agentType))
           + QLatin1Char(' ') + prompt.trimmed();
}

QCoro::Task<void> sendPromptToWendo(StateContainer& container, ChatRoom room, QString prompt, AccountCheck sameAccount,
                                    std::optional<Json> turnContext)
{
    QPointer<StateContainer> state(&container);
    if (!sameAccount())
        askWendoFail(AskWendoFailure::switchedAccounts());
    const std::optional<User> user = askWendoSignedInUser(container);
    if (!user)
        askWendoFail(AskWendoFailure::unreachable());
    const QString actorId = co_await askWendoAssistantId(state, sameAccount);
    if (authorSessionEnding(*state, user->id))
        askWendoFail(AskWendoFailure::switchedAccounts());

    const QString agentType = askWendoAgentType(*state);
    const std::optional<QString> userName =
        user->displayName.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(user->displayName);
    const QString content = wendoPromptContent(actorId, agentType, userName, prompt);
    const QList<MessageMention> mentions = askWendoMentions(content);
    const SendOrigin origin(*user, room.id);

    AskWendoSend message;
    message.roomId = room.id;
    message.content = content;
    message.senderId = user->id;
    message.senderName = user->displayName;
    message.senderAvatar = user->avatarUrl;
    message.mentions = mentions;
    message.turnContext = turnContext;
    message.id = origin.localId();
    message.permit.ownerUserId = user->id;
    message.permit.maySend = [sameAccount] { return sameAccount(); };
    message.permit.isRefused = [sameAccount] { return !sameAccount(); };
    const AskWendoCalls calls = state->read(askWendoCallsProvider).state();
    std::function<QCoro::Task<ChatMessage>()> send = [send = calls.send, message]() { return send(message); };

    bool failed = false;
    QString failure;
    try {
        std::optional<ChatMessage> stored;
        if (turnContext) {
            stored = co_await send();
        } else {
            const QString authorId = user->id;
            std::function<bool()> stale = [state, sameAccount, authorId] {
                return !state || !sameAccount() || authorSessionEnding(*state, authorId);
            };
            if (!calls.outbox)
                throw NotSignedInException();
            DirectSend<ChatMessage> outcome =
                co_await calls.outbox->sendDirect<ChatMessage>(origin.text(content, mentions), stale, send);
            if (!outcome.result) {
                // Kept for its author or already landed: the outbox finishes the job.
                if (askWendoKeptForLater(outcome.keepResult))
                    co_return;
                throw AskWendoNotDelivered();
            }
            stored = outcome.result;
        }
        if (!state || !sameAccount())
            co_return;
        state->read(messageCacheNotifierProvider).append(room.id, *stored);
        co_return;
    } catch (const std::exception& error) {
        failed = true;
        failure = askWendoErrorText(error);
    }
    if (failed) {
        if (!state || !sameAccount())
            askWendoFail(AskWendoFailure::switchedAccounts());
        askWendoFailSend(*state, room.id, content, failure);
    }
}

QCoro::Task<ChatRoom> openWendoThread(StateContainer& container, WendoSubject subject)
{
    QPointer<StateContainer> state(&container);
    if (!askWendoSignedInUser(container))
        askWendoFail(AskWendoFailure::unreachable());
    const AccountCheck sameAccount = accountCheck(container);
    const QString actorId = co_await askWendoAssistantId(state, sameAccount);

    const AskWendoCalls calls = state->read(askWendoCallsProvider).state();
    QStringList seats;
    seats.append(actorId);
    std::optional<ChatRoom> created;
    std::exception_ptr failure;
    try {
        created = co_await calls.createPrivateThread(subject.taskId, seats);
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    // Only a std::exception is kept above.
    if (const auto* error = failureAs<std::exception>(failure))
        askWendoFailThread(*error);
    if (!state || !sameAccount())
        askWendoFail(AskWendoFailure::switchedAccounts());

    ChatRoom thread = *created;
    if ((!thread.name || thread.name->isEmpty()) && subject.title && !subject.title->isEmpty())
        thread.name = subject.title;
    RoomsNotifier& rooms = state->read(roomsNotifierProvider);
    if (!state->read(roomByIdProvider(thread.id)).state())
        rooms.addRoom(thread);
    else
        rooms.updateRoomBy(thread.id, [thread](const ChatRoom&) { return thread; });

    // The parent shows the new thread; a failure here changes nothing for the asker.
    const std::optional<QString> parentId = thread.rootRoomId ? thread.rootRoomId : thread.parentRoomId;
    if (parentId && !parentId->isEmpty()) {
        try {
            const std::optional<ChatRoom> parent = co_await calls.hydrateRoom(*parentId);
            (void)parent;
        } catch (const std::exception&) {
            // Deliberately ignored: the thread itself is in place.
        }
    }
    co_return thread;
}

QCoro::Task<ChatRoom> stageWendoDraft(StateContainer& container, QString taskId, QString prompt)
{
    QPointer<StateContainer> state(&container);
    const std::optional<User> user = askWendoSignedInUser(container);
    if (!user)
        askWendoFail(AskWendoFailure::unreachable());
    const AccountCheck sameAccount = accountCheck(container);
    const QString actorId = co_await askWendoAssistantId(state, sameAccount);

    const AskWendoCalls calls = state->read(askWendoCallsProvider).state();
    std::optional<ChatRoom> parent;
    try {
        const QString roomId = co_await calls.materializeTaskRoom(taskId);
        if (state && sameAccount())
            parent = co_await calls.hydrateRoom(roomId);
    } catch (const std::exception&) {
        parent.reset();
    }
    if (!state || !sameAccount())
        askWendoFail(AskWendoFailure::switchedAccounts());
    if (!parent)
        askWendoFailStaging();

    const ChatRoom thread = buildPendingStandaloneThreadRoom(user->id, *parent, true, Clock::instance().now());
    auto& seats = state->read(pendingThreadSeatsProvider);
    PendingThreadSeats nextSeats = seats.state();
    nextSeats.insert(thread.id, QStringList{actorId});
    seats.setState(std::move(nextSeats));
    auto& tasks = state->read(pendingThreadTasksProvider);
    PendingThreadTasks nextTasks = tasks.state();
    nextTasks.insert(thread.id, taskId);
    tasks.setState(std::move(nextTasks));
    state->read(draftsNotifierProvider).offerText(thread.id, askWendoStagedDraft(prompt));
    co_return thread;
}

} // namespace tolvik
