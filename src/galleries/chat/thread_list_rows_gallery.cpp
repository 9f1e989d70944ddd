#include "galleries/chat/thread_list_rows_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/user/user.h"
#include "providers/agents/agent_activity_provider.h"
#include "providers/agents/pending_agent_turns_notifier.h"
#include "utils/json/json.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/threads/thread_sender_labels.h"
#include "providers/presence/chat_presence_service.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "providers/users/user_cache_notifier.h"
#include "utils/time/clock.h"
#include "screens/chat/views/threads/thread_crumbs.h"
#include "screens/chat/views/threads/thread_list_row.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tolvik {

namespace {

ChatParticipant listGalleryPerson(const QString& id, const QString& name)
{
    ChatParticipant person;
    person.id = id;
    person.name = name;
    person.actorKind = QStringLiteral("user");
    return person;
}

ChatRoom listGalleryThread(const QString& id, const QString& name, const QString& parent, qint64 minutesAgo)
{
    ChatRoom thread;
    thread.id = id;
    thread.type = ChatRoomType::group;
    thread.name = name;
    thread.parentRoomId = parent;
    thread.sourceMessageId = id + QStringLiteral("-source");
    thread.threadDepth = 1;
    thread.lastMessageId = id + QStringLiteral("-last");
    thread.lastMessageAt = Instant::fromMicros(Clock::instance().now().micros() - minutesAgo * 60'000'000LL);
    thread.lastMessageContent = QStringLiteral("I've booked the venue for the **14th**");
    thread.lastMessageSenderId = QStringLiteral("noor");
    thread.lastMessageSender = QStringLiteral("Noor");
    return thread;
}

// An agent's reply under way in a thread, updated just now.
ChatMessage listGalleryAgentReply(const QString& roomId, const QString& agent, AgentGenerationStatus status)
{
    ChatMessage reply;
    reply.id = roomId + QStringLiteral("-reply");
    reply.roomId = roomId;
    reply.senderId = QStringLiteral("agent-") + agent.toLower();
    reply.senderName = agent;
    reply.actorKind = QStringLiteral("agent");
    reply.messageType = MessageType::aiResponse;
    reply.generationStatus = status;
    reply.content = QStringLiteral("Drafting the notes…");
    reply.createdAt = Clock::instance().now();
    return reply;
}

QLabel* listGalleryCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setContentsMargins(16, 12, 16, 2);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextSecondary));
    label->setPalette(palette);
    return label;
}

} // namespace

ThreadListRowsGallery::ThreadListRowsGallery() : _root(std::make_unique<StateContainer>())
{
    setObjectName(QStringLiteral("thread_list_rows_gallery"));
    resize(720, 940);
    setAutoFillBackground(true);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, currentTokens().color(ColorRole::Background));
    setPalette(ground);

    const QString launch = QStringLiteral("launch");
    const QHash<QString, QList<ChatParticipant>> rosters{
        {launch,
         {listGalleryPerson(QStringLiteral("me"), QStringLiteral("Me")),
          listGalleryPerson(QStringLiteral("noor"), QStringLiteral("Noor Haddad")),
          listGalleryPerson(QStringLiteral("bob"), QStringLiteral("Bob Stone"))}}};
    SeatFloors newSeat;
    newSeat.internalVisibleFrom = Clock::instance().now();
    _state = std::make_unique<StateContainer>(
        *_root, std::vector<ProviderOverride>{
                    chatViewerIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("me"))),
                    agentViewerProvider.overrideWithValue(AgentViewer{}),
                    chatParticipantsByRoomProvider.overrideWith([rosters](StateContainer& c, const QString& id) {
                        return ComputedNotifier<QList<ChatParticipant>>::create(
                            c, [list = rosters.value(id)](Watch&) { return list; });
                    }),
                    viewerSeatFloorsInRoomProvider.overrideWith([newSeat](StateContainer& c, const QString& id) {
                        return ComputedNotifier<std::optional<SeatFloors>>::create(
                            c, [newSeat, locked = id == QLatin1String("t-locked")](Watch&) {
                                return locked ? std::optional<SeatFloors>(newSeat) : std::nullopt;
                            });
                    }),
                    typingInRoomProvider.overrideWith([](StateContainer&, const QString& id) {
                        return std::make_unique<TypingInRoomHolder>(id == QLatin1String("t-typing")
                                                                        ? QStringList{QStringLiteral("bob")}
                                                                        : QStringList());
                    }),
                });
    StateContainer& state = *_state;
    User noor;
    noor.id = QStringLiteral("noor");
    noor.displayName = QStringLiteral("Noor Haddad");
    state.read(userCacheProvider).upsert(noor);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    auto add = [&](ThreadListRowOptions options) {
        options.onTap = [] {};
        column->addWidget(new ThreadListRow(state, std::move(options), this));
    };

    column->addWidget(listGalleryCaption(QStringLiteral("Replies, pips and time"), this));
    ChatRoom busy = listGalleryThread(QStringLiteral("t-busy"), QStringLiteral("Press kit"), launch, 5);
    busy.unreadCount = 120;
    busy.unreadMentionCount = 1;
    add({busy});
    ChatRoom quiet = listGalleryThread(QStringLiteral("t-quiet"), QStringLiteral("Thread"), launch, 180);
    quiet.lastMessageId = quiet.sourceMessageId;
    ChatMessage source;
    source.id = *quiet.sourceMessageId;
    source.roomId = launch;
    source.content = QStringLiteral("Catering options for the launch party");
    state.read(messageCacheNotifierProvider).setCacheFor(launch, {source});
    add({quiet});

    column->addWidget(listGalleryCaption(QStringLiteral("Crumbs, typing and agents"), this));
    ThreadListRowOptions nested{listGalleryThread(QStringLiteral("t-typing"), QStringLiteral("Seating plan"), launch, 2)};
    QList<ChatRoom> path{ChatRoom{}};
    path[0].id = launch;
    path[0].type = ChatRoomType::group;
    path[0].name = QStringLiteral("Launch");
    ChatRoom venue = listGalleryThread(QStringLiteral("t-venue"), QStringLiteral("Venue"), launch, 30);
    path << venue;
    nested.crumbs = path;
    add(nested);
    ChatRoom working = listGalleryThread(QStringLiteral("t-working"), QStringLiteral("Release notes"), launch, 1);
    // The rows read the activity from live replies and expected turns.
    state.read(messageCacheNotifierProvider)
        .setCacheFor(working.id, {listGalleryAgentReply(working.id, QStringLiteral("Scout"),
                                                        AgentGenerationStatus::streaming)});
    ChatRoom asking = listGalleryThread(QStringLiteral("t-asking"), QStringLiteral("Budget check"), launch, 12);
    state.read(messageCacheNotifierProvider)
        .setCacheFor(asking.id, {listGalleryAgentReply(asking.id, QStringLiteral("Ledger"),
                                                       AgentGenerationStatus::needsInput)});
    add({working});
    add({asking});
    ChatRoom thinking = listGalleryThread(QStringLiteral("t-thinking"), QStringLiteral("Guest list"), launch, 3);
    for (const QString& agent : {QStringLiteral("Scout"), QStringLiteral("Ledger")}) {
        Json event = Json::object();
        event["trigger_message_id"] = "m-guests";
        event["actor_id"] = QString(QStringLiteral("agent-") + agent.toLower()).toStdString();
        event["state"] = "accepted";
        event["agent_name"] = agent.toStdString();
        state.read(pendingAgentTurnsProvider).applyTurnEvent(thinking.id, event, std::nullopt, {}, {});
    }
    add({thinking});

    column->addWidget(listGalleryCaption(QStringLiteral("Locked, private, a record"), this));
    ChatRoom locked = listGalleryThread(QStringLiteral("t-locked"), QStringLiteral("Contract"), launch, 2880);
    locked.unreadCount = 3;
    add({locked});
    ChatRoom closed = listGalleryThread(QStringLiteral("t-private"), QStringLiteral("Salaries"), launch, 60);
    closed.inheritsMembership = false;
    add({closed});
    ChatRoom record = listGalleryThread(QStringLiteral("t-record"), QStringLiteral("Order #1042"), launch, 20);
    record.embedRecord = EmbedThreadRecord{QStringLiteral("order"), QStringLiteral("1042"), std::nullopt,
                                           EmbedRecordStatus{QStringLiteral("Shipped"), QStringLiteral("success")}};
    add({record});

    column->addWidget(listGalleryCaption(QStringLiteral("Nested, open and picked"), this));
    for (int depth = 1; depth <= 3; ++depth) {
        ThreadListRowOptions options{listGalleryThread(QStringLiteral("t-depth-%1").arg(depth),
                                                       QStringLiteral("Depth %1").arg(depth), launch, 40)};
        options.thread.threadDepth = depth;
        options.indented = true;
        options.active = depth == 2;
        add(options);
    }
    ThreadListRowOptions picked{listGalleryThread(QStringLiteral("t-picked"), QStringLiteral("Picked thread"), launch, 90)};
    picked.selected = true;
    add(picked);

    column->addWidget(listGalleryCaption(QStringLiteral("Crumbs that open their room"), this));
    auto* crumbs = new ThreadCrumbs(state, path, [](const ChatRoom&) {}, this);
    crumbs->setContentsMargins(16, 4, 16, 4);
    column->addWidget(crumbs, 0, Qt::AlignLeft);
    column->addStretch(1);
}

ThreadListRowsGallery::~ThreadListRowsGallery()
{
    // The rows go before the state they read.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

} // namespace tolvik
