#include "services/notifications/realtime_notification_service.h"

#include "core/chat/chat_wire_readers.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_audience.h"
#include "services/gateway/chat_inbox_router.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <QPointer>

#include <cmath>
#include <utility>

namespace tolvik {
namespace {

std::optional<QString> realtimeNonEmpty(const Json& data, const char* key)
{
    const std::optional<QString> text = JsonRead::text(data, key);
    return text && !text->isEmpty() ? text : std::nullopt;
}

std::optional<bool> realtimeBool(const Json& data, const char* key)
{
    const auto it = data.find(key);
    if (it == data.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

// A finite number; none otherwise.
std::optional<double> realtimeNumber(const Json& data, const char* key)
{
    const auto it = data.find(key);
    if (it == data.end() || !it->is_number())
        return std::nullopt;
    const double value = it->get<double>();
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// Member names compared exactly: "no_answer" is no member and reads as answered.
CallStatus realtimeCallStatus(const QString& name)
{
    static const std::pair<const char16_t*, CallStatus> kNames[] = {
        {u"answered", CallStatus::answered}, {u"missed", CallStatus::missed},
        {u"declined", CallStatus::declined}, {u"busy", CallStatus::busy},
        {u"initiated", CallStatus::initiated}, {u"ongoing", CallStatus::ongoing},
        {u"completed", CallStatus::completed}, {u"cancelled", CallStatus::cancelled},
        {u"noAnswer", CallStatus::noAnswer}, {u"rejected", CallStatus::rejected},
        {u"started", CallStatus::started},
    };
    for (const auto& [text, status] : kNames) {
        if (name == QStringView(text))
            return status;
    }
    return CallStatus::answered;
}

} // namespace

RealtimeNotificationService::RealtimeNotificationService(ChatInboxRouter& router) : _router(router) {}

RealtimeNotificationService::~RealtimeNotificationService()
{
    _alive.invalidate();
}

QCoro::Task<void> RealtimeNotificationService::initialize(QString userId)
{
    const AliveGuard alive = _alive.guard();
    co_await unsubscribeChannels();
    if (!alive.isAlive())
        co_return;
    subscribeToChatChannel(userId);
}

void RealtimeNotificationService::subscribeToChatChannel(const QString& userId)
{
    ChatInboxRouter& inbox = _router;
    _viewerId = userId;
    inbox.start(userId);
    const AliveGuard alive = _alive.guard();
    const QMetaObject::Connection connection
        = QObject::connect(&inbox, &ChatInboxRouter::messages, &inbox, [this, alive](const InboxEvent& event) {
              if (alive.isAlive() && event.kind == u"chat.message")
                  handleChatMessage(event.data);
          });
    _cancel = [connection]() -> QCoro::Task<void> {
        QObject::disconnect(connection);
        co_return;
    };
}

QCoro::Task<void> RealtimeNotificationService::unsubscribeChannels()
{
    Cancel cancel = std::exchange(_cancel, nullptr);
    if (cancel)
        co_await cancel();
}

std::function<void()> RealtimeNotificationService::listen(Listener listener)
{
    const quint64 id = _nextListener++;
    (*_listeners)[id] = std::move(listener);
    std::weak_ptr<std::map<quint64, Listener>> weak = _listeners;
    return [weak, id] {
        if (auto listeners = weak.lock())
            listeners->erase(id);
    };
}

void RealtimeNotificationService::handleChatMessage(const Json& data)
{
    // Nobody listening: the chat holder has read the message already, it is not read twice.
    if (_listeners->empty())
        return;
    const std::optional<ChatMessage> message = mapToChatMessage(data);
    if (!message || !messageReachesViewer(*message, _viewerId))
        return;
    // A listener may remove itself while being told.
    const auto listeners = *_listeners;
    for (const auto& [id, listener] : listeners) {
        if (_listeners->contains(id))
            listener(*message);
    }
}

std::optional<ChatMessage> RealtimeNotificationService::mapToChatMessage(const Json& data)
{
    if (!data.is_object())
        return std::nullopt;
    try {
        const std::optional<QString> id = JsonRead::text(data, "id");
        if (!id)
            return std::nullopt;
        const std::optional<QString> created = JsonRead::text(data, "created_at");
        if (!created)
            return std::nullopt;
        const std::optional<Instant> createdAt = parseIsoLenient(*created, ZonelessAs::Utc);
        if (!createdAt)
            return std::nullopt;

        ChatMessage m;
        m.id = *id;
        m.roomId = realtimeNonEmpty(data, "room_id");
        m.content = realtimeNonEmpty(data, "content").value_or(QString());
        m.messageType = messageTypeFromWire(data.value("message_type", Json()));
        m.senderId = readSenderId(data).value_or(QString());
        m.senderName = readSenderName(data).value_or(QString());
        m.senderAvatar = readSenderAvatar(data);
        m.actorKind = readActorKind(data);
        m.senderExternalIdentityId = readSenderExternalIdentityId(data);
        m.senderPurposeBuilt = false;
        m.createdAt = *createdAt;
        m.updatedAt = readServerUtc(data, "updated_at");
        m.isEdited = realtimeBool(data, "is_edited").value_or(false);
        m.isDeleted = false;
        m.replyToId = realtimeNonEmpty(data, "reply_to_message_id");
        if (const std::optional<double> threads = realtimeNumber(data, "thread_count"))
            m.threadCount = qint64(*threads);
        if (const auto reactions = data.find("reactions"); reactions != data.end())
            m.reactions = parseMessageReactions(*reactions);
        if (const auto mentions = data.find("mentions"); mentions != data.end())
            m.mentions = parseMessageMentions(*mentions);
        if (const std::optional<QString> type = JsonRead::text(data, "call_type"))
            m.callType = *type == u"video" ? CallType::video : CallType::voice;
        if (const std::optional<QString> status = JsonRead::text(data, "call_status"))
            m.callStatus = realtimeCallStatus(*status);
        if (const std::optional<double> seconds = realtimeNumber(data, "call_duration"))
            m.callDuration = std::chrono::seconds(qint64(*seconds));
        if (const auto participants = data.find("call_participants"); participants != data.end())
            m.callParticipants = readStrings(*participants);
        m.isForwarded = realtimeBool(data, "is_forwarded").value_or(false);
        if (const auto context = data.find("ai_context"); context != data.end() && context->is_object())
            m.aiContext = *context;
        m.isDelivered = true;
        m.isRead = false;
        m.isOptimistic = false;
        m.isPinned = false;
        m.audience = JsonRead::text(data, "audience").value_or(QStringLiteral("internal"));
        if (const auto privateTo = data.find("private_to"); privateTo != data.end())
            m.privateTo = readStrings(*privateTo);
        m.status = MessageStatus::sent;
        return m;
    } catch (...) {
        // An unreadable event is skipped without a trace.
        return std::nullopt;
    }
}

} // namespace tolvik
