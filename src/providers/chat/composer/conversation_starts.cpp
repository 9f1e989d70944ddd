#include "providers/chat/composer/conversation_starts.h"

#include "core/chat/room_personal_view.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_room_store.h"
#include "models/chat/rooms/chat_audience.h"
#include "models/chat/rooms/chat_room_extensions.h"
#include "providers/assistant/assistant_home_room.h"
#include "providers/assistant/own_assistant.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/call_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/teams/workspace_notifier.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/session/account_calls.h"
#include "services/calls/supabase_call_service.h"
#include "services/chat/chat_service.h"
#include "services/chat/chat_service_errors.h"
#include "services/chat/data/room_summaries.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"

#include <QPointer>
#include <QUuid>

#include <memory>
#include <stdexcept>

namespace tolvik {

namespace {

[[noreturn]] void conversationStartsNotSignedIn()
{
    throw std::runtime_error("User not authenticated");
}

// A refusal the caller shows as it is: a room command refused below 500.
bool conversationStartsIsRefusal(std::exception_ptr error)
{
    // Not a refusal: the caller falls back or passes it on.
    const auto* refusal = failureAs<RoomCommandException>(error);
    return refusal && refusal->statusCode() < 500;
}

QString conversationStartsText(std::exception_ptr error)
{
    if (const auto* refusal = failureAs<RoomCommandException>(error))
        return refusal->message();
    return exceptionText(error);
}

} // namespace

const Provider<ValueNotifier<std::optional<OutgoingCallRequest>>> outgoingCallRequestProvider{
    "outgoingCallRequestProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<OutgoingCallRequest>>>(std::nullopt); }};

ConversationStarts::ConversationStarts(ChatNotifier& holder, ChatSteps& steps)
    : _holder(&holder)
    , _steps(&steps) {}

std::optional<QString> ConversationStarts::activeTeamId() const
{
    return _steps->container().read(activeWorkspaceTeamIdProvider).state();
}

std::optional<ChatRoom> ConversationStarts::findExistingDirectChat(const QString& userId, const QString& peerId,
                                                                   const std::optional<QString>& teamId) const
{
    const std::optional<QString> personal = _steps->container().read(personalTeamIdProvider).state();
    const bool personalWanted = teamId && personal && *teamId == *personal;
    for (const ChatRoom& room : _steps->rooms().state().chatRooms) {
        if (room.type != ChatRoomType::direct || room.parentRoomId)
            continue;
        if (!ChatRoomExtensions::hasMember(room, userId) || !ChatRoomExtensions::hasMember(room, peerId))
            continue;
        const bool inWorkspace = personalWanted ? roomIsInPersonalView(room.teamId, personal)
                                 : teamId       ? room.teamId == teamId
                                                : !room.teamId;
        if (inWorkspace)
            return room;
    }
    return std::nullopt;
}

ChatRoom ConversationStarts::listDirectRoom(const ChatRoom& room)
{
    RoomsNotifier& rooms = _steps->rooms();
    const QList<ChatRoom> listed = rooms.state().chatRooms;
    const QList<ChatRoom> next = withOpenedRoom(listed, room);
    if (next.size() != listed.size())
        rooms.setRooms(next);
    for (const ChatRoom& held : rooms.state().chatRooms) {
        if (held.id == room.id)
            return held;
    }
    return room;
}

std::optional<ChatRoom> ConversationStarts::ownAssistantHome(const QString& peerId) const
{
    const std::optional<QString> own = _steps->container().read(ownAssistantProvider).state().actorId();
    if (!own || *own != peerId)
        return std::nullopt;
    return _steps->container().read(assistantHomeRoomProvider).state();
}

std::optional<ChatRoom> ConversationStarts::listedDirectChat(const QString& peerId) const
{
    const std::optional<QString> userId = _holder->signedInUserId();
    if (!userId)
        return std::nullopt;
    return findExistingDirectChat(*userId, peerId, activeTeamId());
}

QCoro::Task<ChatRoom> ConversationStarts::findOrCreateDirectChat(QString peerId, DirectChatOptions options)
{
    const std::optional<QString> signedIn = _holder->signedInUserId();
    if (!signedIn)
        conversationStartsNotSignedIn();
    const QString userId = *signedIn;
    const std::optional<QString> teamId = options.scopeTeamId ? options.scopeTeamId : activeTeamId();
    if (!options.scopeTeamId) {
        // Talking to one's own assistant always means its home room.
        if (const std::optional<ChatRoom> home = ownAssistantHome(peerId))
            co_return listDirectRoom(*home);
    }
    if (!options.serverFirst) {
        if (const std::optional<ChatRoom> listed = findExistingDirectChat(userId, peerId, teamId)) {
            spawn(confirmDirectChat(*listed, peerId, options.name, options.onRefused, teamId),
                  "direct chat confirmation");
            co_return *listed;
        }
    }
    QPointer<ChatNotifier> holder(_holder);
    ChatService* service = &_steps->chatService();
    std::optional<ChatRoom> created;
    std::exception_ptr failure;
    try {
        const QStringList actors{userId, peerId};
        created = co_await service->createChatRoom(userId, options.name, actors, ChatRoomType::direct, teamId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!holder)
        throw AccountChangedException();
    if (failure) {
        if (conversationStartsIsRefusal(failure))
            std::rethrow_exception(failure);
        if (_steps->isStill(userId)) {
            if (const std::optional<ChatRoom> listed = findExistingDirectChat(userId, peerId, teamId))
                co_return *listed;
        }
        std::rethrow_exception(failure);
    }
    if (!_steps->isStill(userId))
        throw AccountChangedException();
    co_return listDirectRoom(*created);
}

QCoro::Task<void> ConversationStarts::confirmDirectChat(ChatRoom listed, QString peerId, std::optional<QString> name,
                                                        RefusalHandler onRefused, std::optional<QString> teamId)
{
    const std::optional<QString> signedIn = _holder->signedInUserId();
    if (!signedIn)
        co_return;
    const QString userId = *signedIn;
    QPointer<ChatNotifier> holder(_holder);
    ChatService* service = &_steps->chatService();
    std::exception_ptr failure;
    try {
        const QStringList actors{userId, peerId};
        const ChatRoom confirmed = co_await service->createChatRoom(userId, name, actors, ChatRoomType::direct, teamId);
        if (holder && _steps->isStill(userId))
            listDirectRoom(confirmed);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!holder || !_steps->isStill(userId) || !conversationStartsIsRefusal(failure))
        co_return;
    if (const RoomCommandException* refusal = failureAs<RoomCommandException>(failure);
        refusal && ChatService::isBlockedByPeerRefusal(*refusal))
        holder->roomList().setBlockState(listed.id, true, std::nullopt);
    if (onRefused)
        onRefused(failure);
}

QCoro::Task<void> ConversationStarts::restoreDirectChatWith(QString peerId)
{
    QPointer<ChatNotifier> holder(_holder);
    co_await _steps->chatDb().rooms().clearDirectChatDeletedWith(peerId);
    if (holder)
        co_await holder->roomList().loadChatRooms();
}

QCoro::Task<ChatRoom> ConversationStarts::createChatRoom(QStringList memberIds, ChatRoomType type,
                                                         CreateRoomOptions options)
{
    const std::optional<QString> signedIn = _holder->signedInUserId();
    if (!signedIn)
        conversationStartsNotSignedIn();
    const QString userId = *signedIn;
    if (type == ChatRoomType::direct && memberIds.size() == 1) {
        DirectChatOptions direct;
        direct.name = options.name;
        direct.onRefused = options.onRefused;
        co_return co_await findOrCreateDirectChat(memberIds.first(), std::move(direct));
    }
    const std::optional<QString> teamId = activeTeamId();
    QPointer<ChatNotifier> holder(_holder);
    ChatService* service = &_steps->chatService();
    QStringList actors{userId};
    actors.append(memberIds);
    std::optional<ChatRoom> created;
    std::exception_ptr failure;
    try {
        created = co_await service->createChatRoom(userId, options.name, actors, type, teamId,
                                                   options.guestAddresses, options.visibility);
    } catch (const RoomCommandException&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        throw std::runtime_error(QString(QStringLiteral("Failed to create chat room: ") + conversationStartsText(failure)).toStdString());
    if (!holder || !_steps->isStill(userId))
        throw AccountChangedException();
    RoomsNotifier& rooms = _steps->rooms();
    QList<ChatRoom> next{*created};
    for (const ChatRoom& room : rooms.state().chatRooms) {
        if (room.id != created->id)
            next.append(room);
    }
    rooms.setRooms(next);
    co_return *created;
}

QCoro::Task<ChatRoom> ConversationStarts::openConversation(QStringList guestAddresses, QStringList memberIds,
                                                           std::optional<QString> subject,
                                                           std::optional<QString> teamId)
{
    const std::optional<QString> signedIn = _holder->signedInUserId();
    if (!signedIn)
        conversationStartsNotSignedIn();
    const std::optional<QString> workspace = teamId ? teamId : activeTeamId();
    QPointer<ChatNotifier> holder(_holder);
    const ChatRoom room
        = co_await _steps->chatService().openConversation(*signedIn, guestAddresses, memberIds, subject, workspace);
    if (!holder || !_steps->isStill(*signedIn))
        throw AccountChangedException();
    co_return holder->actions().conversations().listDirectRoom(room);
}

QCoro::Task<void> ConversationStarts::initiateCall()
{
    const std::optional<ChatRoom> open = _holder->state().selectedChat;
    const std::optional<QString> userId = _holder->signedInUserId();
    if (!open || !userId)
        co_return;
    QStringList callees;
    for (const ChatParticipant& person : otherPeople(_holder->state().participants, userId))
        callees.append(person.id);
    QPointer<ChatNotifier> holder(_holder);
    CallNotifier* call = &_steps->container().read(callNotifierProvider);
    std::optional<QString> failure;
    try {
        const QString callId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // A holder made before any session starts calls on the window's current account's.
        SupabaseCallService* intents = _steps->callIntents();
        if (AccountSession* current = intents ? nullptr : sessionOf(_steps->container()))
            intents = &accountCallsOf(*current).intents();
        if (!intents)
            throw std::runtime_error("Could not start the call");
        const std::optional<CallSession> session
            = co_await intents->createCall(callId, CallType::voice, open->id, callees);
        if (!session)
            throw std::runtime_error("Could not start the call");
        if (!holder)
            co_return;
        call->setCallState(CallState{CallScreenState::ringing, CallType::voice, Clock::instance().now(), callees});
        call->setSessionId(session->sessionId);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!failure || !holder)
        co_return;
    call->clearCall();
    ChatState::Changes changes;
    changes.error = std::optional<QString>(QString(QStringLiteral("Failed to initiate call: ") + *failure));
    _steps->setChatState(changes);
}

void ConversationStarts::setActiveCallSession(const CallSession& session)
{
    CallNotifier& call = _steps->container().read(callNotifierProvider);
    call.setCallState(CallState{CallScreenState::connected, session.isVideo() ? CallType::video : CallType::voice,
                                Clock::instance().now(), session.participants});
    call.setSessionId(session.sessionId);
}

void ConversationStarts::clearActiveCall()
{
    CallNotifier& call = _steps->container().read(callNotifierProvider);
    const CallHolderState& held = call.state();
    if (!held.sessionId && held.callState.state == CallScreenState::none)
        return;
    call.clearCall();
}

} // namespace tolvik
