#include "providers/links/link_targets.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_room_store.h"
#include "providers/auth/auth_notifier.h"
#include "providers/sharing/share_providers.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/backend/backend_api_exception.h"
#include "services/calls/call_surfaces.h"
#include "services/entities/entity_service.h"
#include "services/http/transport_error.h"
#include "services/auth/session_manager.h"
#include "services/meetings/scheduled_meetings.h"
#include "services/sharing/share_service.h"
#include "services/session/account_session.h"
#include "utils/async/async_errors.h"

#include <stdexcept>

namespace tolvik {

QCoro::Task<bool> linkedRoomCached(StateContainer& state, QString roomId, ChatDatabaseHelper* database,
                                   std::function<void(const char* why)> onFailure)
{
    AccountSession* session = sessionOf(state);
    ChatDatabaseHelper* cache = database ? database : session ? &session->chatDatabase() : nullptr;
    if (!cache)
        co_return false; // signed out: no cache to know it from
    try {
        const std::optional<ChatRoom> cached = co_await cache->rooms().getCachedChatRoom(roomId);
        co_return cached.has_value();
    } catch (const std::exception& error) {
        if (onFailure)
            onFailure(error.what());
    }
    co_return false;
}

QCoro::Task<ChatService::RoomLookup> linkedRoomLookUp(StateContainer& state, QString roomId)
{
    return requireSession(state).chat().lookUpRoom(std::move(roomId));
}

QCoro::Task<std::optional<ChatRoom>> linkedRoom(StateContainer& state, QString roomId)
{
    return requireSession(state).chat().getChatRoom(std::move(roomId));
}

QCoro::Task<std::optional<EntityRef>> linkedEntity(StateContainer& state, QString entityId)
{
    // The client lives in this frame until its answer; the window is looked up at each call.
    const EntityService entities(windowTokensAtCall(state));
    co_return co_await entities.getEntityRef(std::move(entityId));
}

QCoro::Task<CallSession> linkedMeetingJoin(QString code)
{
    ScheduledMeetings* meetings = ScheduledMeetings::installed();
    if (!meetings)
        throw std::runtime_error("meetings are not available");
    return meetings->joinScheduledMeetingByCode(std::move(code));
}

bool linkSignInSaved(StateContainer& state)
{
    return signInSessionsOf(state).getSavedUser().has_value();
}

namespace link_targets_detail {

// The service is kept for the whole call.
QCoro::Task<Json> linkTargetsResolveShare(std::shared_ptr<ShareService> shares, QString token)
{
    co_return co_await shares->resolveShareLink(std::move(token));
}

} // namespace link_targets_detail

QCoro::Task<Json> linkedShare(StateContainer& state, QString token)
{
    return link_targets_detail::linkTargetsResolveShare(state.read(shareServiceProvider).state(), std::move(token));
}

QString linkedMeetingJoinFailure(const std::exception_ptr& error)
{
    const QString alreadyActive = QStringLiteral(
        "This meeting is already active. Please end the existing call first or join from the chat room.");
    const QString notFound = QStringLiteral("Meeting not found. The meeting code may be invalid or expired.");
    const QString network = QStringLiteral("Network error. Please check your internet connection.");
    const QString failed = QStringLiteral("Failed to join meeting. Please try again.");
    if (const auto* refusal = failureAs<BackendApiException>(error)) {
        if (refusal->code() == u"unique_active_call_per_chat")
            return alreadyActive;
        if (refusal->status() == 404)
            return notFound;
        return refusal->status() ? failed : network;
    }
    if (failureAs<TransportError>(error))
        return network;
    if (const auto* other = failureAs<std::exception>(error)) {
        const QString text = QString::fromUtf8(other->what()).toLower();
        if (text.contains(u"unique_active_call_per_chat") || text.contains(u"already exists"))
            return alreadyActive;
        if (text.contains(u"not found"))
            return notFound;
        if (text.contains(u"network") || text.contains(u"connection"))
            return network;
    }
    // Any other failure gets the general notice.
    return failed;
}

QCoro::Task<void> startLinkedMeetingCall(CallSession session, ChatRoom room, QList<ChatParticipant> participants)
{
    CallSurfaces* surfaces = CallSurfaces::installed();
    if (!surfaces)
        throw std::runtime_error("calls are not available");
    auto start = surfaces->startCall({session.isVideo(), std::move(room), std::move(participants), session.sessionId,
                                      session.mediaCredentials()});
    co_await std::move(start);
}

} // namespace tolvik
