#include "galleries/chat/chat_room_fixture.h"

#include "galleries/chat/chat_transcript_fixture.h"
#include "galleries/kit/gallery_sample_records.h"
#include "models/chat/rooms/pending_rooms.h"
#include "providers/chat/rooms/call_notifier.h"
#include "providers/chat/rooms/chat_node_source.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/room_message_menus.h"
#include "screens/chat/room_selection.h"
#include "providers/chat/rooms/room_calls.h"
#include "services/calls/supabase_call_service.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <QVBoxLayout>

namespace tolvik {

namespace {

// Sends nowhere: the fixture only shows the room.
class FixtureNodeSource final : public ChatNodeSource
{
public:
    explicit FixtureNodeSource(bool primary = false) : _primary(primary) {}
    bool isPrimary() const override { return _primary; }
    QCoro::Task<void> send(QString, MessageType, NodeSend) override { co_return; }
    QCoro::Task<void> replacePending(QString, QString, QString, qint64) override { co_return; }
    QCoro::Task<void> refresh() override { co_return; }
    QCoro::Task<std::optional<bool>> loadOlder() override { co_return false; }

private:
    bool _primary;
};

ScheduledCall roomFixtureMeeting(const QString& id, const QString& roomId, const QString& title, Instant start)
{
    ScheduledCall meeting;
    meeting.id = id;
    meeting.chatRoomId = roomId;
    meeting.title = title;
    meeting.status = ScheduledCallStatus::scheduled;
    meeting.scheduledStart = start;
    meeting.updatedAt = start;
    return meeting;
}

// Answers from the fixture: no network, no call surface, two meetings ahead.
std::shared_ptr<const RoomCallPorts> roomFixtureCallPorts()
{
    auto ports = std::make_shared<RoomCallPorts>();
    ports->fetchParticipants = [](QString) -> QCoro::Task<QList<ChatParticipant>> { co_return {}; };
    ports->resolveGroupCall = [](QString) -> QCoro::Task<std::optional<GroupCallJoin>> { co_return std::nullopt; };
    ports->fireSessionCreation = [](QString, CallType, QString, QStringList) {};
    ports->joinCallSession = [](QString) -> QCoro::Task<bool> { co_return true; };
    ports->surfaces = []() -> CallSurfaces* { return nullptr; };
    ports->roomMeetings = [](QString roomId) -> QCoro::Task<QList<ScheduledCall>> {
        const Instant now = Clock::instance().now();
        co_return QList<ScheduledCall>{
            roomFixtureMeeting(QStringLiteral("m1"), roomId, QStringLiteral("Launch sync"), now.plusMillis(3'600'000)),
            roomFixtureMeeting(QStringLiteral("m2"), roomId, QStringLiteral("Press review"), now.plusMillis(86'400'000))};
    };
    ports->gatewayOpenCount = [] { return 0; };
    ports->subscribeMeetingEvents = [](std::function<void(const Json&)>) -> std::function<void()> { return [] {}; };
    return ports;
}

ChatMessage roomFixtureNotice(const QString& roomId, Instant at)
{
    ChatMessage notice;
    notice.id = QStringLiteral("fixture-notice");
    notice.roomId = roomId;
    notice.messageType = MessageType::system;
    notice.senderId = QStringLiteral("system");
    notice.content = QStringLiteral("Noor renamed the group to Launch");
    notice.createdAt = at;
    return notice;
}

ChatMessage roomFixtureReply(const QString& id, const QString& roomId, const QString& text, MessageStatus status,
                             Instant at)
{
    ChatMessage reply;
    reply.id = id;
    reply.roomId = roomId;
    reply.senderId = QStringLiteral("me");
    reply.senderName = QStringLiteral("Ada");
    reply.content = text;
    reply.createdAt = at;
    reply.status = status;
    return reply;
}

// A meeting recorded on this computer that started 12 minutes ago.
ChatMessage roomFixtureRecording(const QString& roomId)
{
    ChatMessage row;
    row.id = QStringLiteral("fixture-recording");
    row.roomId = roomId;
    row.senderId = QStringLiteral("me");
    row.senderName = QStringLiteral("Ada");
    row.messageType = MessageType::call;
    row.content = QStringLiteral("Launch sync");
    row.createdAt = Clock::instance().now().plusMillis(-12 * 60'000 - 34'000);
    row.placedAt = row.createdAt;
    row.metadata = Json{{"call_source", "device"}, {"kind", "meeting"}, {"meeting_status", "started"}};
    return row;
}

} // namespace

ChatRoomFixture::ChatRoomFixture(int width, Shows shows) : _root(std::make_unique<StateContainer>())
{
    setObjectName(QStringLiteral("chat_room_fixture"));
    resize(width, 900);
    QString roomId = QStringLiteral("fixture-room");
    ChatRoom room = gallerySampleRoom(roomId, QStringLiteral("Launch"), std::nullopt);
    room.unreadCount = 3;
    QList<ChatMessage> messages;
    if (shows == Shows::pendingThread) {
        const Instant at = Instant::fromMicros(1767607200000000);
        ChatMessage source;
        source.id = QStringLiteral("fixture-source");
        source.roomId = roomId;
        source.senderId = QStringLiteral("bob");
        source.senderName = QStringLiteral("Bob");
        source.content = QStringLiteral("Should we ship the beta on Friday?");
        source.createdAt = at;
        // The parent's cached copy of the source stands above the thread's replies.
        _root->read(messageCacheNotifierProvider).setCacheFor(roomId, {source});
        room = buildPendingThreadRoom(QStringLiteral("me"), room, false, source, at);
        roomId = room.id;
        messages = {roomFixtureReply(QStringLiteral("fixture-first"), roomId, QStringLiteral("Yes, once the release notes are in."),
                                     MessageStatus::failed, at),
                    roomFixtureReply(QStringLiteral("fixture-behind"), roomId, QStringLiteral("I'll draft them tonight."),
                                     MessageStatus::pending, at)};
    } else {
        for (const MessageBubbleInputs& row : chatTranscriptFixtureRows()) {
            ChatMessage message = row.message;
            message.roomId = roomId;
            messages.append(message);
        }
    }
    if (shows == Shows::room && !messages.isEmpty())
        messages.insert(messages.size() / 2, roomFixtureNotice(roomId, messages[messages.size() / 2].createdAt));
    if (shows == Shows::liveMeeting)
        messages.append(roomFixtureRecording(roomId));
    const bool primary = shows == Shows::ringingCall || shows == Shows::meetings || shows == Shows::liveMeeting
                         || shows == Shows::noRoom;
    std::shared_ptr<ChatNodeSource> source = std::make_shared<FixtureNodeSource>(primary);
    if (shows == Shows::ringingCall) {
        CallNotifier& call = _root->read(callNotifierProvider);
        call.setCallState(CallState{CallScreenState::ringing, CallType::voice, Clock::instance().now(), {}});
        call.setSessionId(QStringLiteral("fixture-call"));
    }
    _scope = std::make_unique<StateContainer>(
        *_root, std::vector<ProviderOverride>{
                    selectedChatProvider.overrideWithValue(shows == Shows::noRoom ? std::nullopt
                                                                                   : std::optional<ChatRoom>(room)),
                    chatMessagesProvider.overrideWithValue(MessageList{messages}),
                    isChatSyncedProvider.overrideWithValue(true),
                    chatLoadStateProvider.overrideWithValue(ChatLoadState::loadedNonEmpty),
                    chatViewerIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("me"))),
                    chatParticipantsProvider.overrideWithValue(QList<ChatParticipant>{}),
                    activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>()),
                    personalTeamIdProvider.overrideWithValue(std::optional<QString>()),
                    isOnlineProvider.overrideWithValue(true),
                    chatNodeSourceProvider.overrideWith([source](StateContainer&) {
                        return std::make_unique<ValueNotifier<std::shared_ptr<ChatNodeSource>>>(source);
                    }),
                    chatNodeErrorProvider.inScope(),
                });
    ChatDetailEnv env;
    env.reportViewedRoom = [](const std::optional<QString>&) {};
    env.lastReadMessageId = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    env.composerDeps = MessageInputState::Deps{};
    if (primary)
        env.calls = roomFixtureCallPorts();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* screen = new ChatDetailScreen(*_scope, std::move(env), this);
    layout->addWidget(screen);
    if (shows == Shows::selection) {
        int picked = 0;
        for (const ChatMessage& message : std::as_const(messages)) {
            if (message.messageType == MessageType::system || picked == 2)
                continue;
            screen->messageMenus().selection()->toggle(message);
            ++picked;
        }
    }
}

ChatRoomFixture::~ChatRoomFixture()
{
    // The screen goes before the state it reads.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

} // namespace tolvik
