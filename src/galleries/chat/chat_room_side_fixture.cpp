#include "galleries/chat/chat_room_side_fixture.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "galleries/chat/chat_transcript_fixture.h"
#include "providers/chat/rooms/chat_node_source.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/room_side_slot.h"
#include "screens/chat/views/threads/threads_directory.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// Sends nowhere: the fixture only shows the panes.
class SideFixtureNodeSource final : public ChatNodeSource
{
public:
    explicit SideFixtureNodeSource(bool primary) : _primary(primary) {}
    bool isPrimary() const override { return _primary; }
    QCoro::Task<void> send(QString, MessageType, NodeSend) override { co_return; }
    QCoro::Task<void> replacePending(QString, QString, QString, qint64) override { co_return; }
    QCoro::Task<void> refresh() override { co_return; }
    QCoro::Task<std::optional<bool>> loadOlder() override { co_return false; }

private:
    bool _primary;
};

ChatRoom sideFixtureRoom(const QString& id, const QString& name, std::optional<QString> parent = std::nullopt)
{
    ChatRoom room = chatFixtureGroupRoom(id, name, std::move(parent));
    room.participantIds = {QStringLiteral("me"), QStringLiteral("noor"), QStringLiteral("bob"), QStringLiteral("alice")};
    return room;
}

QList<ChatMessage> sideFixtureMessages(const QString& roomId, int count)
{
    QList<ChatMessage> messages;
    for (const MessageBubbleInputs& row : chatTranscriptFixtureRows()) {
        if (messages.size() >= count)
            break;
        ChatMessage message = row.message;
        message.id = roomId + QLatin1Char('-') + message.id;
        message.roomId = roomId;
        messages.append(message);
    }
    return messages;
}

std::vector<ProviderOverride> sideFixtureOverrides(const ChatRoom& room, const QList<ChatMessage>& messages,
                                                   bool primary, ChatPane pane)
{
    std::shared_ptr<ChatNodeSource> source = std::make_shared<SideFixtureNodeSource>(primary);
    QList<ChatParticipant> people;
    for (const char* name : {"Noor", "Bob", "alice"}) {
        ChatParticipant person;
        person.id = QString::fromLatin1(name).toLower();
        person.name = QString::fromLatin1(name);
        person.actorKind = QStringLiteral("user");
        people.append(person);
    }
    return {
        selectedChatProvider.overrideWithValue(std::optional<ChatRoom>(room)),
        chatMessagesProvider.overrideWithValue(MessageList{messages}),
        isChatSyncedProvider.overrideWithValue(true),
        chatLoadStateProvider.overrideWithValue(ChatLoadState::loadedNonEmpty),
        chatViewerIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("me"))),
        chatParticipantsProvider.overrideWithValue(people),
        activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>()),
        personalTeamIdProvider.overrideWithValue(std::optional<QString>()),
        isOnlineProvider.overrideWithValue(true),
        chatPaneProvider.overrideWith(
            [pane](StateContainer&) { return std::make_unique<ValueNotifier<ChatPane>>(pane); }),
        chatNodeSourceProvider.overrideWith([source](StateContainer&) {
            return std::make_unique<ValueNotifier<std::shared_ptr<ChatNodeSource>>>(source);
        }),
        chatNodeErrorProvider.inScope(),
    };
}

ChatDetailEnv sideFixtureEnv()
{
    ChatDetailEnv env;
    env.reportViewedRoom = [](const std::optional<QString>&) {};
    env.lastReadMessageId = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    env.composerDeps = MessageInputState::Deps{};
    return env;
}

} // namespace

ChatRoomSideFixture::ChatRoomSideFixture(const QString& look) : _root(std::make_unique<StateContainer>())
{
    setObjectName(QStringLiteral("chat_room_side_fixture"));
    resize(1280, 820);
    const ChatRoom room = sideFixtureRoom(QStringLiteral("launch"), QStringLiteral("Launch"));
    const QList<ChatRoom> threads{
        sideFixtureRoom(QStringLiteral("t-press"), QStringLiteral("Press kit"), room.id),
        sideFixtureRoom(QStringLiteral("t-venue"), QStringLiteral("Venue"), room.id),
    };
    _root->read(roomsNotifierProvider).setRooms(QList<ChatRoom>{room} + threads);

    auto views = std::make_shared<RoomSideViews>();
    views->directory = [](StateContainer& state, ChatRoom room) -> QWidget* {
        return new ThreadsDirectory(state, std::move(room));
    };
    views->thread = [this](StateContainer&, ChatRoom thread, std::function<void(ChatRoom)>) -> QWidget* {
        _threadScopes.push_back(std::make_unique<StateContainer>(
            *_root, sideFixtureOverrides(thread, sideFixtureMessages(thread.id, 4), false, ChatPane::secondary)));
        return new ChatDetailScreen(*_threadScopes.back(), sideFixtureEnv());
    };
    _root->read(roomSideViewsProvider).setState(views);
    if (look == QLatin1String("thread"))
        _root->read(secondaryChatNodeProvider).setState(threads.first());

    _scope = std::make_unique<StateContainer>(
        *_root, sideFixtureOverrides(room, sideFixtureMessages(room.id, 12), true, ChatPane::primary));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ChatDetailScreen(*_scope, sideFixtureEnv(), this));
}

ChatRoomSideFixture::~ChatRoomSideFixture()
{
    // The screens go before the state they read.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

} // namespace tolvik
