#include "galleries/chat/chats_sidebar_fixture.h"

#include "models/user/user.h"
#include "providers/chat/sends/chat_list_ticks_notifier.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/composer/new_chat_draft_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/drafts/drafts_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/presence/chat_presence_service.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "providers/users/user_cache_notifier.h"
#include "utils/time/clock.h"
#include "screens/chat_list/chats_secondary_sidebar.h"

#include <QVBoxLayout>

#include <tuple>

namespace tolvik {

namespace {

ChatRoom sidebarFixtureRoom(const QString& id, ChatRoomType type, const QString& name, const QString& last,
                            const QString& senderId, int minutesAgo)
{
    ChatRoom room;
    room.id = id;
    room.type = type;
    if (!name.isEmpty())
        room.name = name;
    room.participantIds = {QStringLiteral("me"), QStringLiteral("u-ana"), QStringLiteral("u-bo")};
    room.lastMessageId = id + QStringLiteral("-m");
    room.lastMessageContent = last;
    room.lastMessageSenderId = senderId;
    room.lastMessageAt = Clock::instance().now().plusMillis(-60000LL * minutesAgo);
    room.createdAt = room.lastMessageAt.value();
    return room;
}

ChatParticipant sidebarFixturePerson(const QString& id, const QString& name)
{
    ChatParticipant p;
    p.id = id;
    p.name = name;
    return p;
}

} // namespace

ChatsSidebarFixture::ChatsSidebarFixture(bool empty) : ChatsSidebarFixture(empty, ChatsSidebarFixtureLens{}) {}

ChatsSidebarFixture::ChatsSidebarFixture(bool empty, ChatsSidebarFixtureLens lens)
    : _root(std::make_unique<StateContainer>())
{
    setObjectName(QStringLiteral("chats_sidebar_fixture"));
    resize(340, 720);
    QList<ChatRoom> rooms;
    if (!empty) {
        ChatRoom ana = sidebarFixtureRoom(QStringLiteral("r-ana"), ChatRoomType::direct, {},
                                          QStringLiteral("See you at the review"), QStringLiteral("u-ana"), 4);
        ana.participantIds = {QStringLiteral("me"), QStringLiteral("u-ana")};
        ana.unreadCount = 2;
        ChatRoom launch = sidebarFixtureRoom(QStringLiteral("r-launch"), ChatRoomType::group,
                                             QStringLiteral("Launch"), QStringLiteral("Shipped the build"),
                                             QStringLiteral("me"), 20);
        ChatRoom design = sidebarFixtureRoom(QStringLiteral("r-design"), ChatRoomType::group,
                                             QStringLiteral("Design review"), QStringLiteral("@you can you check?"),
                                             QStringLiteral("u-bo"), 90);
        design.unreadCount = 120;
        design.unreadMentionCount = 3;
        ChatRoom ops = sidebarFixtureRoom(QStringLiteral("r-ops"), ChatRoomType::group, QStringLiteral("Ops"),
                                          QStringLiteral("Backup finished"), QStringLiteral("u-bo"), 60 * 26);
        ChatRoom bo = sidebarFixtureRoom(QStringLiteral("r-bo"), ChatRoomType::direct, {},
                                         QStringLiteral("Thanks!"), QStringLiteral("u-bo"), 60 * 24 * 3);
        bo.participantIds = {QStringLiteral("me"), QStringLiteral("u-bo")};
        ops.notificationLevel = QStringLiteral("none");
        rooms = {ana, launch, design, ops, bo};
    }
    // The other lenses' rooms: a mailbox only the user reads, an updates feed, archived rooms.
    QList<ChatRoom> archived;
    if (!empty) {
        ChatRoom mailbox = sidebarFixtureRoom(QStringLiteral("r-mail"), ChatRoomType::mail,
                                              QStringLiteral("Invoices"), QStringLiteral("Your March invoice"),
                                              QStringLiteral("u-bo"), 35);
        mailbox.hasInboundEmail = true;
        mailbox.internalMemberCount = 1;
        mailbox.mailSubject = QStringLiteral("Your March invoice");
        mailbox.unreadCount = 1;
        ChatRoom news = sidebarFixtureRoom(QStringLiteral("r-news"), ChatRoomType::group,
                                           QStringLiteral("Release notes"), QStringLiteral("Build 412 is out"),
                                           QStringLiteral("u-bo"), 45);
        news.defaultListSection = ChatListSection::updates;
        news.unreadCount = 3;
        rooms.insert(2, mailbox);
        rooms.append(news);
        ChatRoom offsite = sidebarFixtureRoom(QStringLiteral("r-offsite"), ChatRoomType::group,
                                              QStringLiteral("Offsite 2025"), QStringLiteral("Photos are up"),
                                              QStringLiteral("u-ana"), 60 * 24 * 40);
        offsite.isArchived = true;
        archived = {offsite};
    }
    const QHash<QString, QList<ChatParticipant>> rosters = {
        {QStringLiteral("r-ana"),
         {sidebarFixturePerson(QStringLiteral("me"), QStringLiteral("Me")),
          sidebarFixturePerson(QStringLiteral("u-ana"), QStringLiteral("Ana Ruiz"))}},
        {QStringLiteral("r-bo"),
         {sidebarFixturePerson(QStringLiteral("me"), QStringLiteral("Me")),
          sidebarFixturePerson(QStringLiteral("u-bo"), QStringLiteral("Bo Lind"))}},
    };
    const std::optional<ChatRoom> selected = empty ? std::nullopt : std::optional<ChatRoom>(rooms.value(1));
    _scope = std::make_unique<StateContainer>(
        *_root,
        std::vector<ProviderOverride>{
            ownUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("me"))),
            chatRoomsProvider.overrideWithValue(rooms),
            chatRoomsLoadingProvider.overrideWithValue(false),
            archivedChatRoomsProvider.overrideWithValue(archived),
            featurePolicyDecisionProvider.overrideWith([lens](StateContainer& c, const AppFeature& feature) {
                const bool closed = feature == AppFeature::calendar
                    || (feature == AppFeature::chatInboxUpdates && !lens.inboxUpdates);
                return ComputedNotifier<FeaturePolicyDecision>::create(c, [closed](Watch&) {
                    return closed ? FeaturePolicyDecision::closedByRelease() : FeaturePolicyDecision::open();
                });
            }),
            selectedChatProvider.overrideWithValue(selected),
            secondaryChatNodeProvider.inScope(),
            chatListTickForRoomProvider.overrideWith([](StateContainer& c, const QString& id) {
                return ComputedNotifier<std::optional<ChatListTick>>::create(
                    c, [id](Watch&) -> std::optional<ChatListTick> {
                        if (id == QLatin1String("r-launch"))
                            return ChatListTick::read;
                        return std::nullopt;
                    });
            }),
            chatParticipantsByRoomProvider.overrideWith([rosters](StateContainer& c, const QString& id) {
                return ComputedNotifier<QList<ChatParticipant>>::create(c, [rosters, id](Watch&) { return rosters.value(id); });
            }),
            viewerSeatFloorsInRoomProvider.overrideWith([](StateContainer& c, const QString&) {
                return ComputedNotifier<std::optional<SeatFloors>>::create(c, [](Watch&) { return std::optional<SeatFloors>(); });
            }),
            typingInRoomProvider.overrideWith([](StateContainer&, const QString& id) {
                return std::make_unique<TypingInRoomHolder>(id == QLatin1String("r-ops") ? QStringList{QStringLiteral("u-bo")}
                                                                                         : QStringList());
            }),
        });
    for (const auto& [id, name] : {std::pair{QStringLiteral("u-ana"), QStringLiteral("Ana Ruiz")},
                                   std::pair{QStringLiteral("u-bo"), QStringLiteral("Bo Lind")}}) {
        User user;
        user.id = id;
        user.displayName = name;
        _scope->read(userCacheProvider).upsert(user);
    }
    if (!empty) {
        _scope->read(roomsNotifierProvider).setPinnedChatIds({QStringLiteral("r-launch")});
        // Launch is unfolded: its two threads show under its row, one unread.
        QList<ChatRoom> threads;
        for (const auto& [id, name, unread] : {std::tuple{"r-launch-t1", "Release checklist", 2},
                                               std::tuple{"r-launch-t2", "Press kit", 0}}) {
            ChatRoom thread = sidebarFixtureRoom(QString::fromLatin1(id), ChatRoomType::group, QString::fromLatin1(name),
                                                 QStringLiteral("ok"), QStringLiteral("u-ana"), 30);
            thread.parentRoomId = QStringLiteral("r-launch");
            thread.unreadCount = unread;
            threads << thread;
        }
        _scope->read(roomsNotifierProvider).setRooms(threads);
        _scope->read(expandedThreadRootProvider).setState(QStringLiteral("r-launch"));
        _scope->read(draftsNotifierProvider).setText(QStringLiteral("r-bo"), QStringLiteral("Sending the deck"));
        _scope->read(draftsNotifierProvider)
            .setAttachments(QStringLiteral("r-bo"), {Json{{"message_type", "image"}}});
    }
    if (lens.draft) {
        NewChatDraftNotifier& drafts = ChatNotifier::of(*_scope).actions().newChatDraft();
        const NewChatDraft draft = drafts.begin();
        User ana;
        ana.id = QStringLiteral("u-ana");
        ana.displayName = QStringLiteral("Ana Ruiz");
        drafts.add(ana);
        _scope->read(draftsNotifierProvider).setText(draft.id, QStringLiteral("Quick question about the launch"));
        drafts.show();
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _sidebar = new ChatsSecondarySidebar(*_scope, ChatsSidebarOptions{});
    column->addWidget(_sidebar);
    _sidebar->setLens(lens.lens);
    if (lens.filter)
        _sidebar->setFilter(lens.filter);
}

ChatsSidebarFixture::~ChatsSidebarFixture() = default;

} // namespace tolvik
