#include "providers/chat/rooms/chat_account_calls.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/api/api_service.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/backend/backend_json_client.h"
#include "services/session/account_calls.h"
#include "services/calls/call_session_registry.h"
#include "services/calls/supabase_call_service.h"
#include "services/chat/chat_service.h"
#include "services/chat/outbox/chat_outbox_cache.h"
#include "services/chat/send_permit.h"
#include "services/calls/call_rings.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/inbox_events.h"
#include "services/media/media_manager.h"
#include "services/media/profile_image_cache.h"
#include "services/meetings/scheduled_call_service.h"
#include "services/presence/active_presence_service.h"
#include "services/session/account_session.h"
#include "services/users/user_service.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"

#include <QObject>
#include <QPointer>

#include <utility>

namespace tolvik {

ChatAccountCalls::ChatAccountCalls(AccountSession* session, std::function<std::optional<QString>()> tokens)
    : StateNotifier<bool>(session != nullptr), _session(session), _tokens(std::move(tokens))
{
}

void ChatAccountCalls::reportViewedRoom(const std::optional<QString>& roomId) const
{
    if (!_session)
        return;
    _session->activePresence().setActiveChat(roomId);
    SupabaseListenerService::of(*_session).setCurrentViewingRoomId(roomId);
}

QCoro::Task<std::optional<QString>> ChatAccountCalls::lastReadMessageId(QString roomId) const
{
    ChatService* chat = _session ? &_session->chat() : nullptr;
    if (!chat)
        co_return std::nullopt;
    co_return co_await chat->getLastReadMessageId(std::move(roomId));
}

QCoro::Task<std::optional<ChatMessage>> ChatAccountCalls::replyParent(QString messageId) const
{
    ChatService* chat = _session ? &_session->chat() : nullptr;
    if (!chat)
        throw NotSignedInException();
    co_return co_await chat->getReplyParent(std::move(messageId));
}

QCoro::Task<std::optional<ChatMessage>> ChatAccountCalls::messageById(QString messageId) const
{
    ChatService* chat = _session ? &_session->chat() : nullptr;
    if (!chat)
        co_return std::nullopt;
    co_return co_await chat->getMessageById(std::move(messageId));
}

QCoro::Task<QList<ChatParticipant>> ChatAccountCalls::participants(QString roomId) const
{
    ChatService* chat = _session ? &_session->chat() : nullptr;
    if (!chat)
        throw NotSignedInException();
    co_return co_await chat->getParticipants(std::move(roomId));
}

QCoro::Task<bool> ChatAccountCalls::deleteMessage(QString messageId, SendPermit permit) const
{
    ChatService* chat = _session ? &_session->chat() : nullptr;
    if (!chat)
        co_return false;
    co_await chat->deleteMessage(std::move(messageId), std::move(permit));
    co_return true;
}

QCoro::Task<bool> ChatAccountCalls::deleteOwnMessage(QString messageId, QString ownerUserId,
                                                     std::function<bool()> maySend) const
{
    SendPermit permit;
    permit.ownerUserId = std::move(ownerUserId);
    permit.maySend = std::move(maySend);
    return deleteMessage(std::move(messageId), std::move(permit));
}

QCoro::Task<void> ChatAccountCalls::starMessage(QString messageId) const
{
    ChatService* chat = _session ? &_session->chat() : nullptr;
    if (!chat)
        throw NotSignedInException();
    co_await chat->starMessage(std::move(messageId));
}

QCoro::Task<QList<ChatMessage>> ChatAccountCalls::pinnedMessages(QString roomId) const
{
    ChatService* chat = _session ? &_session->chat() : nullptr;
    if (!chat)
        throw NotSignedInException();
    co_return co_await chat->getPinnedMessages(std::move(roomId));
}

QCoro::Task<AccessPreview> ChatAccountCalls::previewMessageMove(QStringList messageIds, MoveTarget target) const
{
    ChatService* chat = _session ? &_session->chat() : nullptr;
    if (!chat)
        throw NotSignedInException();
    co_return co_await chat->previewMessageMove(std::move(messageIds), std::move(target));
}

QCoro::Task<AccessPreview> ChatAccountCalls::previewThreadMove(QString threadId, QString targetRoomId) const
{
    ChatService* chat = _session ? &_session->chat() : nullptr;
    if (!chat)
        throw NotSignedInException();
    co_return co_await chat->previewThreadMove(std::move(threadId), std::move(targetRoomId));
}

QCoro::Task<std::optional<MessageReceiptInfo>> ChatAccountCalls::messageReceiptInfo(QString roomId,
                                                                                    QString messageId) const
{
    ChatService* chat = _session ? &_session->chat() : nullptr;
    if (!chat)
        throw NotSignedInException();
    co_return co_await chat->getMessageReceiptInfo(std::move(roomId), std::move(messageId));
}

void ChatAccountCalls::cacheMedia(const ChatMessage& message) const
{
    if (!_session || !message.fileUrl)
        return;
    spawn(
        [](MediaManager* media, QString url, QString id, MessageType type) -> QCoro::Task<void> {
            co_await media->ensureCached(std::move(url), std::move(id), type);
        }(&_session->media(), *message.fileUrl, message.id, message.messageType),
        "transcript media cache");
}

QString ChatAccountCalls::outboxStashFolder() const
{
    return _session ? _session->outboxCache().folder() : QString();
}

QCoro::Task<bool> ChatAccountCalls::stopAgentRun(QString runId) const
{
    if (!_session)
        throw NotSignedInException();
    return _session->api().stopAgentRun(std::move(runId));
}

QCoro::Task<void> ChatAccountCalls::retryAgentTurn(QString runId) const
{
    if (!_session)
        throw NotSignedInException();
    return _session->api().retryAgentTurn(std::move(runId));
}

QMetaObject::Connection ChatAccountCalls::watchMentionSeating(QObject* context,
                                                              std::function<void(const MentionSeatingOutcome&)> told) const
{
    if (!_session)
        return {};
    return QObject::connect(&_session->chat(), &ChatService::mentionSeatingOutcome, context, std::move(told));
}

QCoro::Task<std::optional<QMap<QString, QList<ChatParticipant>>>> ChatAccountCalls::mentionRosters(
    QStringList roomIds) const
{
    ChatService* chat = _session ? &_session->chat() : nullptr;
    if (!chat)
        co_return std::nullopt;
    co_return co_await chat->getFreshRostersForMentions(std::move(roomIds));
}

QCoro::Task<std::optional<QByteArray>> ChatAccountCalls::profileImage(QString url) const
{
    ProfileImageCache* images = _session ? &_session->profileImages() : nullptr;
    if (!images)
        co_return std::nullopt;
    co_return co_await images->load(std::move(url));
}

std::function<void()> ChatAccountCalls::watchAgentRun(QString runId, std::function<void(InboxEvent)> sink) const
{
    if (!_session)
        return [] {};
    ChatInboxRouter* router = &_session->inboxRouter();
    const QMetaObject::Connection connection = QObject::connect(
        router, &ChatInboxRouter::agentRuns, router,
        [sink = std::move(sink), runId = std::move(runId)](const InboxEvent& event) {
            if (JsonRead::text(event.data, "run_id") == runId)
                sink(event);
        });
    return [connection] { QObject::disconnect(connection); };
}

std::function<void()> ChatAccountCalls::onGatewayReconnect(std::function<void()> hook) const
{
    if (!_session)
        return [] {};
    return _session->gateway().onReconnect(std::move(hook));
}

QCoro::Task<QList<ScheduledCall>> ChatAccountCalls::roomMeetings(QString roomId) const
{
    const ScheduledCallService meetings{BackendJsonClient(_tokens)};
    co_return co_await meetings.getScheduledCallsForRoom(std::move(roomId));
}

int ChatAccountCalls::gatewayOpenCount() const
{
    return _session ? _session->gateway().openCount() : 0;
}

std::function<void()> ChatAccountCalls::followCallSessions(std::function<void()> changed) const
{
    if (!_session)
        return [] {};
    return accountCallsOf(*_session).registry().sessions().addEmptinessListener(
        [changed = std::move(changed)](bool) { changed(); });
}

std::function<void()> ChatAccountCalls::subscribeMeetingEvents(std::function<void(const Json&)> onData) const
{
    if (!_session)
        return [] {};
    ChatInboxRouter* router = &_session->inboxRouter();
    const QMetaObject::Connection connection
        = QObject::connect(router, &ChatInboxRouter::meetings, router, [onData = std::move(onData)](const InboxEvent& event) {
              if (event.kind == QLatin1String("meetings.meeting"))
                  onData(event.data);
          });
    return [connection] { QObject::disconnect(connection); };
}

QCoro::Task<std::optional<GroupCallJoin>> ChatAccountCalls::resolveGroupCall(QString roomId) const
{
    SupabaseCallService* intents = _session ? &accountCallsOf(*_session).intents() : nullptr;
    if (!intents)
        co_return std::nullopt;
    co_return co_await intents->resolveGroupCallIntent(std::move(roomId));
}

void ChatAccountCalls::fireSessionCreation(QString callId, CallType type, QString roomId, QStringList calleeIds) const
{
    if (_session)
        accountCallsOf(*_session).intents().fireSessionCreation(std::move(callId), type, std::move(roomId),
                                                               std::move(calleeIds));
}

QCoro::Task<bool> ChatAccountCalls::joinCallSession(QString sessionId) const
{
    SupabaseCallService* intents = _session ? &accountCallsOf(*_session).intents() : nullptr;
    if (!intents)
        co_return true;
    co_return co_await intents->joinCallSession(std::move(sessionId));
}

QCoro::Task<QList<User>> ChatAccountCalls::searchWorkspaceRoster(QString query, std::optional<QString> teamId) const
{
    UserService* users = _session ? &_session->users() : nullptr;
    if (!users)
        co_return QList<User>();
    co_return co_await users->searchWorkspaceRoster(std::move(query), std::move(teamId));
}

const Provider<ChatAccountCalls> chatAccountCallsProvider{"chatAccountCallsProvider", [](StateContainer& container) {
    return std::make_unique<ChatAccountCalls>(sessionOf(container), sessionTokensOf(container));
}};

std::function<QCoro::Task<std::optional<ChatMessage>>(const QString& messageId)> windowReplyParents(StateContainer& state)
{
    QPointer<StateContainer> container(&state);
    return [container](const QString& id) -> QCoro::Task<std::optional<ChatMessage>> {
        if (!container)
            throw NotSignedInException();
        co_return co_await container->read(chatAccountCallsProvider).replyParent(id);
    };
}

} // namespace tolvik
