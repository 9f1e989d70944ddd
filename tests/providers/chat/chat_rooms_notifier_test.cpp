#include "core/features/app_feature.h"
#include "core/features/feature_policy.h"
#include "models/chat/rooms/call_chat_rooms.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/threads/thread_derivations.h"
#include "providers/assistant/assistant_home_room.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/computed.h"
#include "providers/state/keyed_notifier.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"

#include <gtest/gtest.h>

#include <QObject>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>

namespace tolvik {

namespace {

const Instant kRoomsT0 = Instant::fromMillis(1'750'000'000'000);

ChatRoom roomsRoom(const QString& id, std::optional<QString> teamId = QStringLiteral("acme"), qint64 activityMs = 0)
{
    ChatRoom room;
    room.id = id;
    room.type = ChatRoomType::group;
    room.createdBy = QStringLiteral("u1");
    room.createdAt = kRoomsT0;
    room.updatedAt = kRoomsT0;
    room.teamId = std::move(teamId);
    if (activityMs)
        room.lastMessageAt = kRoomsT0.plusMillis(activityMs);
    return room;
}

QStringList roomsIds(const QList<ChatRoom>& rooms)
{
    QStringList ids;
    for (const ChatRoom& room : rooms)
        ids << room.id;
    return ids;
}

inline const Provider<ValueNotifier<std::optional<QString>>> roomsTestActiveProvider{
    "roomsTestActiveProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(QStringLiteral("acme")); }};
inline const Provider<ValueNotifier<bool>> roomsTestEmbedProvider{
    "roomsTestEmbedProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<bool>>(false); }};

} // namespace

class RoomsNotifierTest : public ::testing::Test
{
protected:
    RoomsNotifierTest()
        : scope(window, {
              activeWorkspaceTeamIdProvider.overrideWith([](Watch& w) { return w.watch(roomsTestActiveProvider); }),
              personalTeamIdProvider.overrideWithValue(QStringLiteral("personal")),
              featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
                  return ComputedNotifier<FeaturePolicyDecision>::create(c, [](Watch& w) {
                      return w.watch(roomsTestEmbedProvider) ? FeaturePolicyDecision::open()
                                                             : FeaturePolicyDecision::closedByRelease();
                  });
              }),
              chatRoomsProvider.inScope(),
              assistantRoomInListProvider.inScope(),
              assistantRoomTargetIdProvider.inScope(),
          })
    {
        QObject::connect(&rooms(), &StateNotifierBase::changed, &counter, [this] { ++published; });
    }

    RoomsNotifier& rooms() { return window.read(roomsNotifierProvider); }
    QStringList rows() { return roomsIds(scope.read(chatRoomsProvider).state()); }
    QStringList listed() { return roomsIds(rooms().state().chatRooms); }
    void setActive(std::optional<QString> id) { window.read(roomsTestActiveProvider).setState(std::move(id)); }
    void setHome(std::optional<ChatRoom> room) { window.read(assistantHomeRoomProvider).setState(std::move(room)); }

    StateContainer window;
    StateContainer scope;
    QObject counter;
    int published = 0;
};

TEST_F(RoomsNotifierTest, EachChangeNamesItsRoomsAndFields)
{
    rooms().setRooms({roomsRoom("a", QStringLiteral("acme"), 10), roomsRoom("b", QStringLiteral("acme"), 20),
                      roomsRoom("c", QStringLiteral("acme"), 30)});
    QList<KeyChanges> seen;
    listenKeys(rooms(), &counter, kAllFields, [&](const KeyChanges& changes) { seen.append(changes); });
    const auto only = [&](const QHash<QString, ChangeFields>& expected) {
        ASSERT_EQ(seen.size(), 1);
        EXPECT_FALSE(seen[0].everything());
        EXPECT_EQ(seen[0].byId(), expected);
        seen.clear();
    };

    rooms().updateRoomBy("b", [](const ChatRoom& r) {
        ChatRoom next = r;
        next.lastMessageContent = QStringLiteral("hi");
        next.lastMessageAt = kRoomsT0.plusMillis(99);
        next.unreadCount = 1;
        return next;
    });
    only({{"b", RoomChange::lastMessage | RoomChange::activity | RoomChange::unread}});

    rooms().updateRoomBy("c", [](const ChatRoom& r) {
        ChatRoom next = r;
        next.name = QStringLiteral("Crew");
        next.isArchived = true;
        next.notificationLevel = QStringLiteral("muted");
        return next;
    });
    only({{"c", RoomChange::identity | RoomChange::archived | RoomChange::other}});

    rooms().pin("a");
    only({{"a", RoomChange::pinned}});
    rooms().setPinnedChatIds({"c"});
    only({{"a", RoomChange::pinned}, {"c", RoomChange::pinned}});

    rooms().addRoom(roomsRoom("d"));
    only({{"d", RoomChange::added}});
    rooms().removeRoomById("a");
    only({{"a", RoomChange::removed}});

    // A whole new list (a sign-in, a full load) is compared room by room.
    QList<ChatRoom> next = rooms().state().chatRooms;
    next.removeIf([](const ChatRoom& r) { return r.id == "d"; });
    next[0].unreadMentionCount = 3; // b
    next.append(roomsRoom("e"));
    rooms().setRooms(next);
    only({{"b", RoomChange::unread}, {"d", RoomChange::removed}, {"e", RoomChange::added}});
}

TEST_F(RoomsNotifierTest, AnEqualRoomOrListTellsNothing)
{
    rooms().setRooms({roomsRoom("a"), roomsRoom("b")});
    rooms().pin("a");
    const int before = published;
    int keyed = 0;
    listenKeys(rooms(), &counter, kAllFields, [&](const KeyChanges&) { ++keyed; });
    rooms().updateRoomBy("a", [](const ChatRoom& r) { return r; });
    rooms().setRooms(rooms().state().chatRooms);
    rooms().setRooms({roomsRoom("a"), roomsRoom("b")});
    rooms().setPinnedChatIds({"a"});
    rooms().pin("a");
    EXPECT_EQ(published, before);
    EXPECT_EQ(keyed, 0);
}

TEST_F(RoomsNotifierTest, RoomsDeletedForMeStayHiddenUntilNewerActivity)
{
    const QString at = QStringLiteral("2025-06-15T15:06:40Z"); // kRoomsT0
    struct Case
    {
        const char* name;
        ChatRoom room;
        bool hidden;
    };
    ChatRoom sameInstant = roomsRoom(QStringLiteral("same"));
    sameInstant.lastMessageAt = kRoomsT0;
    ChatRoom ownActivity = roomsRoom(QStringLiteral("own"));
    ownActivity.lastMessageAt = kRoomsT0.plusMillis(-5000);
    ownActivity.viewerLastActivityAt = kRoomsT0.plusMillis(1);
    const Case cases[] = {
        {"message at the deletion", sameInstant, true},
        {"message 1 ms later", roomsRoom(QStringLiteral("later"), QStringLiteral("acme"), 1), false},
        {"no activity at all", roomsRoom(QStringLiteral("none")), true},
        {"own activity later", ownActivity, false},
        {"no watermark", roomsRoom(QStringLiteral("free")), false},
    };
    QMap<QString, QString> marks;
    for (const Case& c : cases) {
        if (c.room.id != QStringLiteral("free"))
            marks.insert(c.room.id, at);
    }
    rooms().setDeletedWatermarks(marks);
    QList<ChatRoom> given;
    for (const Case& c : cases)
        given << c.room;
    rooms().setRooms(given);
    for (const Case& c : cases)
        EXPECT_EQ(!listed().contains(c.room.id), c.hidden) << c.name;

    // addRoom honours the same rule.
    rooms().addRoom(roomsRoom(QStringLiteral("none")));
    EXPECT_FALSE(listed().contains(QStringLiteral("none")));
    rooms().addRoom(roomsRoom(QStringLiteral("none"), QStringLiteral("acme"), 1));
    EXPECT_TRUE(listed().contains(QStringLiteral("none")));
}

TEST_F(RoomsNotifierTest, AnUnreadableWatermarkSkipsOnlyItsOwnRoom)
{
    rooms().setRooms({roomsRoom(QStringLiteral("a")), roomsRoom(QStringLiteral("b")), roomsRoom(QStringLiteral("c"))});
    rooms().setDeletedWatermarks({{QStringLiteral("a"), QStringLiteral("2025-06-15T15:06:40Z")},
                                  {QStringLiteral("b"), QStringLiteral("not a time")},
                                  {QStringLiteral("c"), QStringLiteral("2025-06-15T15:06:40")}}); // zone-less: UTC
    EXPECT_EQ(listed(), QStringList{QStringLiteral("b")});
    EXPECT_TRUE(rooms().isHidden(roomsRoom(QStringLiteral("a"))));
    EXPECT_TRUE(rooms().isHidden(roomsRoom(QStringLiteral("c"))));

    // An empty map forgets the watermarks but brings nothing back by itself.
    const int before = published;
    rooms().setDeletedWatermarks({});
    EXPECT_EQ(published, before);
    EXPECT_EQ(listed(), QStringList{QStringLiteral("b")});
    EXPECT_FALSE(rooms().isHidden(roomsRoom(QStringLiteral("a"))));

    // markDeleted hides at once and keeps hiding an older copy.
    rooms().markDeleted(QStringLiteral("b"), kRoomsT0);
    EXPECT_TRUE(listed().isEmpty());
    rooms().setRooms({roomsRoom(QStringLiteral("b"))});
    EXPECT_TRUE(listed().isEmpty());
}

TEST_F(RoomsNotifierTest, ListWritesPublishOnlyRealChanges)
{
    const QList<ChatRoom> first{roomsRoom(QStringLiteral("a")), roomsRoom(QStringLiteral("b"))};
    rooms().setRooms(first);
    EXPECT_EQ(published, 1);
    rooms().setRooms(first);
    EXPECT_EQ(published, 1);

    ChatRoom renamed = roomsRoom(QStringLiteral("a"));
    renamed.name = QStringLiteral("Other");
    rooms().addRoom(renamed); // already listed: kept as it was
    EXPECT_EQ(rooms().state().chatRooms.first().name, std::nullopt);
    rooms().addRoom(roomsRoom(QStringLiteral("0"), QStringLiteral("acme"), 99));
    EXPECT_EQ(listed(), (QStringList{"a", "b", "0"}));
    EXPECT_EQ(published, 2);

    EXPECT_FALSE(rooms().removeRoomById(QStringLiteral("zzz")));
    rooms().updateRoomBy(QStringLiteral("zzz"), [](const ChatRoom& r) { return r; });
    EXPECT_EQ(published, 2);

    rooms().updateRoomBy(QStringLiteral("b"), [](const ChatRoom& r) { return r.copyWith({.unreadCount = 4}); });
    EXPECT_EQ(rooms().state().chatRooms.at(1).unreadCount, 4);
    EXPECT_TRUE(rooms().removeRoomById(QStringLiteral("a")));
    EXPECT_EQ(listed(), (QStringList{"b", "0"}));
    EXPECT_EQ(published, 4);

    rooms().pin(QStringLiteral("b"));
    rooms().pin(QStringLiteral("b"));
    rooms().setPinnedChatIds({QStringLiteral("b")});
    rooms().unpin(QStringLiteral("x"));
    EXPECT_EQ(published, 5);
    rooms().unpin(QStringLiteral("b"));
    EXPECT_TRUE(rooms().state().pinnedChatIds.isEmpty());
    EXPECT_EQ(published, 6);
}

TEST_F(RoomsNotifierTest, ChatListKeepsTopLevelRoomsOfTheWorkspacePinnedFirst)
{
    ChatRoom thread = roomsRoom(QStringLiteral("thread"), QStringLiteral("acme"), 50);
    thread.parentRoomId = QStringLiteral("old");
    ChatRoom archived = roomsRoom(QStringLiteral("archived"), QStringLiteral("acme"), 60);
    archived.isArchived = true;
    ChatRoom placeholder = roomsRoom(QStringLiteral("placeholder"), QStringLiteral("acme"), 70);
    placeholder.isPending = true;
    ChatRoom embed = roomsRoom(QStringLiteral("embed"), QStringLiteral("acme"), 80);
    embed.type = ChatRoomType::embed;
    ChatRoom ownActivity = roomsRoom(QStringLiteral("own"));
    ownActivity.viewerLastActivityAt = kRoomsT0.plusMillis(30);
    rooms().setRooms({roomsRoom(QStringLiteral("old"), QStringLiteral("acme")), roomsRoom(QStringLiteral("new"), QStringLiteral("acme"), 40),
                      roomsRoom(QStringLiteral("pinOld"), QStringLiteral("acme"), 10),
                      roomsRoom(QStringLiteral("pinNew"), QStringLiteral("acme"), 20), ownActivity, thread, archived,
                      placeholder, embed, roomsRoom(QStringLiteral("beta"), QStringLiteral("beta"), 90),
                      roomsRoom(QStringLiteral("mine"), std::nullopt, 95),
                      roomsRoom(QStringLiteral("new"), QStringLiteral("acme"), 1)});
    rooms().pin(QStringLiteral("pinNew"));
    rooms().pin(QStringLiteral("pinOld"));

    EXPECT_EQ(rows(), (QStringList{"pinNew", "pinOld", "new", "own", "old"}));

    window.read(roomsTestEmbedProvider).setState(true);
    EXPECT_EQ(rows(), (QStringList{"pinNew", "pinOld", "embed", "new", "own", "old"}));

    setActive(QStringLiteral("personal")); // the personal space: rooms without a team too
    EXPECT_EQ(rows(), QStringList{QStringLiteral("mine")});
    setActive(std::nullopt);
    EXPECT_TRUE(rows().isEmpty());

    // Threads and every workspace's archived rooms are still held and archived.
    EXPECT_EQ(scope.read(allRoomsProvider).state().size(), 12);
    EXPECT_EQ(roomsIds(scope.read(archivedChatRoomsProvider).state()), QStringList{QStringLiteral("archived")});
}

// The archived rooms are made again only when a change names an archived room (or one that was);
// each step checks them against a walk over the whole list.
TEST_F(RoomsNotifierTest, ArchivedRoomsFollowEveryChangeAsAWalkOverTheListWould)
{
    const auto archived = [](ChatRoom room) {
        room.isArchived = true;
        return room;
    };
    const auto activeAt = [](qint64 ms) {
        return [ms](const ChatRoom& r) {
            ChatRoom next = r;
            next.lastMessageAt = kRoomsT0.plusMillis(ms);
            return next;
        };
    };
    rooms().setRooms({roomsRoom(QStringLiteral("d"), QStringLiteral("acme"), 40),
                      roomsRoom(QStringLiteral("c"), QStringLiteral("acme"), 30),
                      archived(roomsRoom(QStringLiteral("b"), QStringLiteral("acme"), 20)),
                      archived(roomsRoom(QStringLiteral("a"), QStringLiteral("acme"), 10))});
    struct Step
    {
        const char* what;
        std::function<void()> change;
        QStringList expected;
    };
    const Step steps[] = {
        {"an arrival in a room not archived", [&] { rooms().updateRoomNewestFirst(QStringLiteral("c"), activeAt(50)); },
         {"b", "a"}},
        {"an arrival in an archived room", [&] { rooms().updateRoomNewestFirst(QStringLiteral("a"), activeAt(60)); },
         {"a", "b"}},
        {"a room archived",
         [&] { rooms().updateRoomBy(QStringLiteral("d"), [&](const ChatRoom& r) { return archived(r); }); },
         {"a", "d", "b"}},
        {"a room brought back",
         [&] {
             rooms().updateRoomBy(QStringLiteral("a"), [](const ChatRoom& r) {
                 ChatRoom next = r;
                 next.isArchived = false;
                 return next;
             });
         },
         {"d", "b"}},
        {"an archived room gone", [&] { rooms().removeRoomById(QStringLiteral("b")); }, {"d"}},
        {"an archived room put first", [&] { rooms().putFirst(archived(roomsRoom(QStringLiteral("e"), QStringLiteral("acme"), 70))); },
         {"e", "d"}},
        {"the whole list set again", [&] { rooms().setRooms({archived(roomsRoom(QStringLiteral("f")))}); }, {"f"}},
    };
    // Read once first, so each step is a change to a value already made.
    scope.read(archivedChatRoomsProvider).state();
    for (const Step& step : steps) {
        step.change();
        QList<ChatRoom> walked;
        for (const ChatRoom& room : rooms().state().chatRooms) {
            if (room.isArchived)
                walked.append(room);
        }
        roomsNewestFirst(walked);
        const QList<ChatRoom>& held = scope.read(archivedChatRoomsProvider).state();
        EXPECT_EQ(roomsIds(held), step.expected) << step.what;
        EXPECT_EQ(held, walked) << step.what;
    }
}

// The thread maps are made again only when a change names a thread (or a room that was one);
// each step checks them against a walk over the whole list.
TEST_F(RoomsNotifierTest, ThreadMapsFollowEveryChangeAsAWalkOverTheListWould)
{
    const auto thread = [](const QString& id, const QString& parent, qint64 ms) {
        ChatRoom room = roomsRoom(id, QStringLiteral("acme"), ms);
        room.parentRoomId = parent;
        room.sourceMessageId = QStringLiteral("m-") + id;
        return room;
    };
    const auto setParent = [](std::optional<QString> parent) {
        return [parent](const ChatRoom& r) {
            ChatRoom next = r;
            next.parentRoomId = parent;
            return next;
        };
    };
    rooms().setRooms({roomsRoom(QStringLiteral("p"), QStringLiteral("acme"), 50), roomsRoom(QStringLiteral("q"), QStringLiteral("acme"), 40),
                      thread(QStringLiteral("t1"), QStringLiteral("p"), 30), thread(QStringLiteral("t2"), QStringLiteral("p"), 20)});
    struct Step
    {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"an arrival in a top-level room",
         [&] { rooms().updateRoomNewestFirst(QStringLiteral("q"), [](const ChatRoom& r) {
              ChatRoom next = r;
              next.lastMessageAt = kRoomsT0.plusMillis(60);
              return next;
          }); }},
        {"an arrival in a thread",
         [&] { rooms().updateRoomNewestFirst(QStringLiteral("t2"), [](const ChatRoom& r) {
              ChatRoom next = r;
              next.lastMessageAt = kRoomsT0.plusMillis(70);
              return next;
          }); }},
        {"a room made a thread", [&] { rooms().updateRoomBy(QStringLiteral("q"), setParent(QStringLiteral("p"))); }},
        {"a thread made a room", [&] { rooms().updateRoomBy(QStringLiteral("t1"), setParent(std::nullopt)); }},
        {"a thread gone", [&] { rooms().removeRoomById(QStringLiteral("t2")); }},
        {"the whole list set again", [&] { rooms().setRooms({thread(QStringLiteral("t9"), QStringLiteral("q"), 10)}); }},
    };
    scope.read(threadsByParentRoomProvider).state();
    scope.read(threadsBySourceMessageProvider).state();
    scope.read(asidesByMessageProvider).state();
    for (const Step& step : steps) {
        step.change();
        const QList<ChatRoomList::Item>& all = rooms().state().chatRooms.items();
        EXPECT_EQ(scope.read(threadsByParentRoomProvider).state(), threadsByParent(all)) << step.what;
        EXPECT_EQ(scope.read(threadsBySourceMessageProvider).state(), threadsBySourceMessage(all)) << step.what;
        EXPECT_EQ(scope.read(asidesByMessageProvider).state(), asidesByMessage(all)) << step.what;
    }
    EXPECT_EQ(scope.read(threadsByParentRoomProvider).state().keys(), QList<QString>{QStringLiteral("q")});
}

TEST_F(RoomsNotifierTest, AssistantRowShowsTheHomeRoomOnlyWhereItBelongs)
{
    ChatRoom home = roomsRoom(QStringLiteral("home"));
    home.type = ChatRoomType::assistant;
    ChatRoom archivedAssistant = roomsRoom(QStringLiteral("oldAssistant"));
    archivedAssistant.type = ChatRoomType::assistant;
    archivedAssistant.isArchived = true;
    ChatRoom archivedHome = home;
    archivedHome.isArchived = true;
    ChatRoom listedAssistant = roomsRoom(QStringLiteral("listedAssistant"), QStringLiteral("acme"), 5);
    listedAssistant.type = ChatRoomType::assistant;

    struct Case
    {
        const char* name;
        QList<ChatRoom> listed;
        std::optional<QString> active;
        std::optional<QString> homeTeam;
        QStringList rows;
    };
    const Case cases[] = {
        {"home room of the workspace on top", {roomsRoom(QStringLiteral("r"), QStringLiteral("acme"), 9)}, QStringLiteral("acme"),
         QStringLiteral("acme"), {"home", "r"}},
        {"home room of another team", {roomsRoom(QStringLiteral("r"))}, QStringLiteral("acme"), QStringLiteral("beta"), {"r"}},
        {"personal space wants the exact team id", {}, QStringLiteral("personal"), std::nullopt, {}},
        {"an assistant room of the workspace is archived", {archivedAssistant}, QStringLiteral("acme"), QStringLiteral("acme"), {}},
        {"the home room itself is archived", {archivedHome}, QStringLiteral("acme"), QStringLiteral("acme"), {}},
        {"an assistant room is already a row", {listedAssistant}, QStringLiteral("acme"), QStringLiteral("acme"),
         {"listedAssistant"}},
    };
    for (const Case& c : cases) {
        ChatRoom h = home;
        h.teamId = c.homeTeam;
        rooms().setRooms(c.listed);
        setActive(c.active);
        setHome(h);
        EXPECT_EQ(rows(), c.rows) << c.name;
    }

    // The target: the row in the list, else the home room, else the remembered id.
    rooms().setRooms({});
    setActive(QStringLiteral("acme"));
    home.teamId = QStringLiteral("acme");
    setHome(home);
    EXPECT_EQ(scope.read(assistantRoomTargetIdProvider).state(), QStringLiteral("home"));
    rooms().setRooms({listedAssistant});
    EXPECT_EQ(scope.read(assistantRoomTargetIdProvider).state(), QStringLiteral("listedAssistant"));
    rooms().setRooms({});
    setHome(std::nullopt);
    window.read(rememberedAssistantHomeIdProvider).setState(QStringLiteral("remembered"));
    EXPECT_EQ(scope.read(assistantRoomTargetIdProvider).state(), QStringLiteral("remembered"));
}

TEST_F(RoomsNotifierTest, ChatListRowsFollowEverySequenceOfChangesAsAFullSortWould)
{
    ChatRoom home = roomsRoom(QStringLiteral("home"));
    home.type = ChatRoomType::assistant;
    setHome(home);
    QList<ChatRoom> start;
    for (int i = 0; i < 24; ++i) {
        // Two workspaces, threads, and a few rooms with the same activity (ties keep the list order).
        ChatRoom room = roomsRoom(QStringLiteral("r%1").arg(i), i % 5 == 4 ? QStringLiteral("beta") : QStringLiteral("acme"),
                                  i % 6 == 0 ? 0 : 1000 - (i % 7) * 10);
        if (i % 8 == 3)
            room.parentRoomId = QStringLiteral("r0");
        start.append(room);
    }
    rooms().setRooms(start);
    rooms().pin(QStringLiteral("r2"));
    rooms().pin(QStringLiteral("r9"));

    std::mt19937 random(129);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const auto anyId = [&] { return QStringLiteral("r%1").arg(pick(28)); };
    const ChatListInputs inputs{QStringLiteral("acme"), QStringLiteral("personal"), false, home};
    qint64 clockMs = 1000;
    int moved = 0;
    for (int step = 0; step < 600; ++step) {
        const ChatRoomList before = scope.read(chatRoomsProvider).state();
        const quint64 revision = rooms().revision();
        const int op = pick(20);
        QString what;
        if (op < 12) {
            // An arrival; now and then at a time another room already has.
            const QString id = anyId();
            clockMs += pick(3) == 0 ? 0 : 10;
            const qint64 at = pick(5) == 0 ? 1000 - pick(7) * 10 : clockMs;
            what = QStringLiteral("arrival in %1 at %2").arg(id).arg(at);
            QList<ChatRoom> reference = rooms().state().chatRooms;
            const qsizetype index = rooms().state().chatRooms.indexOf(id);
            const auto change = [&](const ChatRoom& r) {
                ChatRoom next = r;
                next.lastMessageAt = kRoomsT0.plusMillis(at);
                next.lastMessageContent = QStringLiteral("step %1").arg(step);
                next.unreadCount += 1;
                // As an arrival does, now and then: a field that neither shows nor orders a row.
                if (at % 20 == 0)
                    next.updatedAt = kRoomsT0.plusMillis(at);
                return next;
            };
            rooms().updateRoomNewestFirst(id, change);
            if (index >= 0) {
                reference[index] = change(reference[index]);
                if (!roomsAreNewestFirst(reference))
                    roomsNewestFirst(reference);
            }
            EXPECT_EQ(listed(), roomsIds(reference)) << "list order after " << qPrintable(what);
        } else if (op < 14) {
            const QString id = anyId();
            what = QStringLiteral("read %1").arg(id);
            rooms().updateRoomBy(id, [](const ChatRoom& r) { return r.copyWith({.unreadCount = 0}); });
        } else if (op < 16) {
            const QString id = anyId();
            what = QStringLiteral("pin toggle %1").arg(id);
            if (rooms().state().pinnedChatIds.contains(id))
                rooms().unpin(id);
            else
                rooms().pin(id);
        } else if (op == 16) {
            const QString id = anyId();
            what = QStringLiteral("archive toggle %1").arg(id);
            rooms().updateRoomBy(id, [](const ChatRoom& r) {
                ChatRoom next = r;
                next.isArchived = !r.isArchived;
                return next;
            });
        } else if (op == 17) {
            const QString id = anyId();
            what = QStringLiteral("remove %1").arg(id);
            rooms().removeRoomById(id);
        } else if (op == 18) {
            const QString id = anyId();
            what = QStringLiteral("add or put first %1").arg(id);
            if (pick(2) == 0)
                rooms().addRoom(roomsRoom(id, QStringLiteral("acme"), pick(1000)));
            else
                rooms().putFirst(roomsRoom(id, QStringLiteral("acme"), clockMs));
        } else {
            what = QStringLiteral("a whole list, reversed");
            QList<ChatRoom> all = rooms().state().chatRooms;
            std::reverse(all.begin(), all.end());
            rooms().setRooms(all);
        }
        const ChatRoomList rows = scope.read(chatRoomsProvider).state();
        ASSERT_EQ(roomsIds(rows), roomsIds(chatListRows(rooms().state(), inputs)))
            << "step " << step << ": " << qPrintable(what);
        if (const std::optional<KeyChanges> changes = rooms().changesSince(revision)) {
            if (const std::optional<ChatRoomList> fast = chatListRowsMoved(before, rooms().state(), inputs, *changes)) {
                ++moved;
                EXPECT_EQ(roomsIds(*fast), roomsIds(rows)) << "step " << step << ": " << qPrintable(what);
            }
        }
    }
    EXPECT_GT(moved, 150) << "most arrivals move one row instead of sorting";
}

TEST_F(RoomsNotifierTest, AnArrivalSharesEveryOtherRoomWithTheValueBefore)
{
    QList<ChatRoom> start;
    for (int i = 0; i < 50; ++i)
        start.append(roomsRoom(QStringLiteral("r%1").arg(i), QStringLiteral("acme"), 1000 - i));
    rooms().setRooms(start);
    const ChatRoomList listBefore = rooms().state().chatRooms;
    const ChatRoomList rowsBefore = scope.read(chatRoomsProvider).state();
    ASSERT_EQ(rowsBefore.size(), 50);
    for (qsizetype i = 0; i < rowsBefore.size(); ++i)
        ASSERT_EQ(rowsBefore.itemAt(i), listBefore.itemAt(i)) << "the rows are the listed rooms themselves";

    // r30 gets a message: it moves to the top, the others stay the rooms they were.
    rooms().updateRoomNewestFirst(QStringLiteral("r30"), [](const ChatRoom& r) {
        ChatRoom next = r;
        next.lastMessageAt = kRoomsT0.plusMillis(2000);
        return next;
    });
    // Equal rooms in a whole new list stay shared too.
    QList<ChatRoom> again = rooms().state().chatRooms;
    again[5].unreadCount = 7;
    rooms().setRooms(again);

    const ChatRoomList& listAfter = rooms().state().chatRooms;
    const ChatRoomList rowsAfter = scope.read(chatRoomsProvider).state();
    ASSERT_EQ(roomsIds(rowsAfter).first(), QStringLiteral("r30"));
    const QString renewed = listAfter.at(5).id;
    int shared = 0;
    for (qsizetype i = 0; i < listAfter.size(); ++i) {
        const ChatRoomList::Item& item = listAfter.itemAt(i);
        EXPECT_EQ(rowsAfter.itemAt(i), item) << qPrintable(item->id);
        if (item->id == QStringLiteral("r30") || item->id == renewed)
            continue;
        EXPECT_EQ(item, listBefore.itemAt(listBefore.indexOf(item->id))) << qPrintable(item->id) << " was copied";
        ++shared;
    }
    EXPECT_EQ(shared, 48);
}

TEST_F(RoomsNotifierTest, ArrivalsReadTheListsOrderOnceNotEveryRoomEachTime)
{
    QList<ChatRoom> start;
    for (int i = 0; i < 2000; ++i)
        start.append(roomsRoom(QStringLiteral("r%1").arg(i), QStringLiteral("acme"), 100'000 - i * 10));
    rooms().setRooms(start);
    QList<ChatRoom> reference = start;
    const quint64 readBefore = rooms().roomsOrderRead();
    std::mt19937 random(5);
    for (int step = 0; step < 60; ++step) {
        // A burst over rooms near the top, now and then at a time another room already has.
        const QString id = reference.at(int(random() % 100)).id;
        const qint64 at = step % 7 == 3 ? 100'000 - 40 : 200'000 + step * 10;
        const auto change = [&](const ChatRoom& r) {
            ChatRoom next = r;
            next.lastMessageAt = kRoomsT0.plusMillis(at);
            next.unreadCount += 1;
            return next;
        };
        ASSERT_TRUE(rooms().updateRoomNewestFirst(id, change));
        const qsizetype index = roomsIds(reference).indexOf(id);
        reference[index] = change(reference[index]);
        roomsNewestFirst(reference);
        ASSERT_EQ(listed(), roomsIds(reference)) << "after the arrival in " << qPrintable(id);
    }
    EXPECT_LE(rooms().roomsOrderRead() - readBefore, 2000u) << "every arrival read the whole list's order";

    // A change that leaves the list out of order is found, and the next arrival sorts it.
    rooms().updateRoomBy(QStringLiteral("r1500"), [](const ChatRoom& r) {
        ChatRoom next = r;
        next.lastMessageAt = kRoomsT0.plusMillis(900'000);
        return next;
    });
    ASSERT_NE(listed().first(), QStringLiteral("r1500"));
    rooms().updateRoomNewestFirst(QStringLiteral("r1999"), [](const ChatRoom& r) {
        ChatRoom next = r;
        next.unreadCount = 3;
        return next;
    });
    reference = rooms().state().chatRooms;
    roomsNewestFirst(reference);
    EXPECT_EQ(listed(), roomsIds(reference));
    EXPECT_EQ(listed().first(), QStringLiteral("r1500"));
    EXPECT_EQ(scope.read(chatRoomsProvider).state().first().id, QStringLiteral("r1500"));
}

TEST_F(RoomsNotifierTest, AnArrivalThatAlsoTouchesTheUpdateTimeMovesOneRowWithoutAFullPass)
{
    QList<ChatRoom> start;
    for (int i = 0; i < 30; ++i)
        start.append(roomsRoom(QStringLiteral("r%1").arg(i), QStringLiteral("acme"), 1000 - i * 10));
    rooms().setRooms(start);
    const ChatListInputs inputs{QStringLiteral("acme"), QStringLiteral("personal"), false, std::nullopt};
    const ChatRoomList before = chatListRows(rooms().state(), inputs);
    const quint64 revision = rooms().revision();
    ASSERT_TRUE(rooms().updateRoomNewestFirst(QStringLiteral("r20"), [](const ChatRoom& r) {
        ChatRoom next = r;
        next.lastMessageAt = kRoomsT0.plusMillis(5000);
        next.lastMessageContent = QStringLiteral("new");
        next.updatedAt = kRoomsT0.plusMillis(5000);
        next.unreadCount = 1;
        return next;
    }));
    const std::optional<KeyChanges> changes = rooms().changesSince(revision);
    ASSERT_TRUE(changes.has_value());
    ASSERT_TRUE(changes->touches(QStringLiteral("r20"), RoomChange::other));
    const std::optional<ChatRoomList> moved = chatListRowsMoved(before, rooms().state(), inputs, *changes);
    ASSERT_TRUE(moved.has_value()) << "the update time made the chat list sort every room again";
    EXPECT_EQ(roomsIds(*moved), roomsIds(chatListRows(rooms().state(), inputs)));
    EXPECT_EQ(roomsIds(*moved).first(), QStringLiteral("r20"));

    // A change that makes a room a thread still takes the full pass.
    const quint64 again = rooms().revision();
    rooms().updateRoomBy(QStringLiteral("r3"), [](const ChatRoom& r) {
        ChatRoom next = r;
        next.parentRoomId = QStringLiteral("r0");
        return next;
    });
    EXPECT_FALSE(chatListRowsMoved(*moved, rooms().state(), inputs, *rooms().changesSince(again)).has_value());
}

// A catch-up takes in its arrivals as one delivery: hundreds of changes before the chat list is
// read again, which still moves their rows instead of sorting every room.
TEST_F(RoomsNotifierTest, AHundredsOfArrivalsDeliveryStillMovesRowsWithoutAFullPass)
{
    QList<ChatRoom> start;
    for (int i = 0; i < 400; ++i)
        start.append(roomsRoom(QStringLiteral("r%1").arg(i), QStringLiteral("acme"), 100'000 - i * 10));
    rooms().setRooms(start);
    const ChatListInputs inputs{QStringLiteral("acme"), QStringLiteral("personal"), false, std::nullopt};
    const ChatRoomList before = chatListRows(rooms().state(), inputs);
    const quint64 revision = rooms().revision();
    // Ten messages round each of thirty rooms near the end of the list, newest last.
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(rooms().updateRoomNewestFirst(QStringLiteral("r%1").arg(370 + i % 30), [i](const ChatRoom& r) {
            ChatRoom next = r;
            next.lastMessageAt = kRoomsT0.plusMillis(200'000 + i);
            return next;
        }));
    }
    const std::optional<KeyChanges> changes = rooms().changesSince(revision);
    ASSERT_TRUE(changes.has_value()) << "the changes of one delivery were forgotten before the list was read";
    EXPECT_EQ(changes->byId().size(), 30);
    const std::optional<ChatRoomList> moved = chatListRowsMoved(before, rooms().state(), inputs, *changes);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(roomsIds(*moved), roomsIds(chatListRows(rooms().state(), inputs)));
    EXPECT_EQ(roomsIds(*moved).first(), QStringLiteral("r399"));
}

// Rows as new as each other keep the held list's order, as the full pass's stable sort does; a
// delivery whose rooms tie with other rows (or with each other) still moves them.
TEST_F(RoomsNotifierTest, ArrivalsAsNewAsOtherRowsMoveTheirRowsInTheFullPassesOrder)
{
    QList<ChatRoom> start;
    for (int i = 0; i < 200; ++i)
        start.append(roomsRoom(QStringLiteral("r%1").arg(i), QStringLiteral("acme"), 100'000 - i * 10));
    rooms().setRooms(start);
    rooms().pin(QStringLiteral("r5"));
    rooms().pin(QStringLiteral("r9"));
    const ChatListInputs inputs{QStringLiteral("acme"), QStringLiteral("personal"), false, std::nullopt};
    struct Case
    {
        const char* name;
        QList<std::pair<QString, qint64>> arrivals; // room, its new activity
    };
    const QList<Case> cases = {
        {"as new as a row above it", {{"r150", 100'000 - 30}}},
        {"as new as the row below it", {{"r60", 100'000 - 610}}},
        {"three as new as each other", {{"r151", 300'000}, {"r40", 300'000}, {"r152", 300'000}}},
        {"as new as the top row", {{"r153", 300'000}}},
        {"a pinned room as new as the other", {{"r9", 100'000 - 50}}},
        {"one moving down as new as a row far below", {{"r170", 400'000}, {"r1", 100'000 - 1690}, {"r171", 400'000}}},
    };
    for (const Case& c : cases) {
        const ChatRoomList before = scope.read(chatRoomsProvider).state();
        const quint64 revision = rooms().revision();
        for (const auto& [id, at] : c.arrivals) {
            ASSERT_TRUE(rooms().updateRoomNewestFirst(id, [at = at](const ChatRoom& r) {
                ChatRoom next = r;
                next.lastMessageAt = kRoomsT0.plusMillis(at);
                next.unreadCount += 1;
                return next;
            })) << c.name;
        }
        const std::optional<KeyChanges> changes = rooms().changesSince(revision);
        ASSERT_TRUE(changes.has_value()) << c.name;
        const std::optional<ChatRoomList> moved = chatListRowsMoved(before, rooms().state(), inputs, *changes);
        ASSERT_TRUE(moved.has_value()) << c.name << ": sorted every row again";
        const QStringList full = roomsIds(chatListRows(rooms().state(), inputs));
        EXPECT_EQ(roomsIds(*moved), full) << c.name;
        EXPECT_EQ(roomsIds(scope.read(chatRoomsProvider).state()), full) << c.name;
    }
}

TEST_F(RoomsNotifierTest, AReadKeepsTheListKnownNewestFirstForTheNextArrival)
{
    QList<ChatRoom> start;
    for (int i = 0; i < 500; ++i)
        start.append(roomsRoom(QStringLiteral("r%1").arg(i), QStringLiteral("acme"), 100'000 - i * 10));
    rooms().setRooms(start);
    const auto arrive = [&](const QString& id, qint64 at) {
        return rooms().updateRoomNewestFirst(id, [at](const ChatRoom& r) {
            ChatRoom next = r;
            next.lastMessageAt = kRoomsT0.plusMillis(at);
            next.unreadCount += 1;
            return next;
        });
    };
    ASSERT_TRUE(arrive(QStringLiteral("r300"), 200'000));
    const quint64 readBefore = rooms().roomsOrderRead();
    // The open room read, renamed, then another arrival: the order is known without a walk.
    rooms().updateRoomBy(QStringLiteral("r300"), [](const ChatRoom& r) { return r.copyWith({.unreadCount = 0}); });
    rooms().updateRoomBy(QStringLiteral("r7"), [](const ChatRoom& r) {
        ChatRoom next = r;
        next.name = QStringLiteral("Renamed");
        return next;
    });
    ASSERT_TRUE(arrive(QStringLiteral("r400"), 200'010));
    EXPECT_EQ(rooms().roomsOrderRead(), readBefore) << "the arrival read every room's order again";
    EXPECT_EQ(listed().mid(0, 3), (QStringList{"r400", "r300", "r0"}));

    // A change that moves a room's activity out of place is not taken as ordered.
    rooms().updateRoomBy(QStringLiteral("r450"), [](const ChatRoom& r) {
        ChatRoom next = r;
        next.lastMessageAt = kRoomsT0.plusMillis(900'000);
        return next;
    });
    ASSERT_TRUE(arrive(QStringLiteral("r10"), 200'020));
    QList<ChatRoom> reference = rooms().state().chatRooms;
    roomsNewestFirst(reference);
    EXPECT_EQ(listed(), roomsIds(reference));
    EXPECT_EQ(listed().first(), QStringLiteral("r450"));
}

TEST_F(RoomsNotifierTest, BlockReasonsAndCallChatsFollowTheList)
{
    ChatRoom both = roomsRoom(QStringLiteral("both"));
    both.viewerBlockedByPeer = true;
    both.viewerBlocksPeer = true;
    ChatRoom mine = roomsRoom(QStringLiteral("mine"));
    mine.viewerBlocksPeer = true;
    rooms().setRooms({both, mine, roomsRoom(QStringLiteral("free"))});
    const auto reason = [&](const char* id) { return window.read(roomBlockReasonProvider(QString::fromLatin1(id))).state(); };
    EXPECT_EQ(reason("both"), QStringLiteral("This person is not accepting messages from you"));
    EXPECT_EQ(reason("mine"), QStringLiteral("You blocked this person. Unblock them to send a message."));
    EXPECT_EQ(reason("free"), std::nullopt);
    EXPECT_EQ(reason("absent"), std::nullopt);
    rooms().updateRoomBy(QStringLiteral("mine"), [](const ChatRoom& r) { return r.copyWith({.viewerBlocksPeer = false}); });
    EXPECT_EQ(reason("mine"), std::nullopt);

    const CallChatKey key{QStringLiteral("call"), QStringLiteral("thread")};
    EXPECT_EQ(window.read(callChatProvider(key)).state(), (CallChat{false, std::nullopt, 0}));

    ChatRoom thread = roomsRoom(QStringLiteral("thread"));
    thread.unreadCount = 3;
    thread.lastMessageSenderKind = QStringLiteral("agent");
    thread.lastMessageId = QStringLiteral("m9");
    thread.lastMessageSender = QStringLiteral("Wendo");
    thread.lastMessageAt = kRoomsT0;
    thread.lastMessageContent = QStringLiteral("**Done** with <b>the</b>&nbsp;notes for @[user:u1:Ann]");
    rooms().addRoom(thread);
    const CallChat onlyThread = window.read(callChatProvider(key)).state();
    EXPECT_FALSE(onlyThread.listed);
    EXPECT_EQ(onlyThread.unread, 3);
    ASSERT_TRUE(onlyThread.reply);
    EXPECT_EQ(onlyThread.reply->roomId, QStringLiteral("thread"));
    EXPECT_EQ(onlyThread.reply->id, QStringLiteral("m9"));
    EXPECT_EQ(onlyThread.reply->text, QStringLiteral("Done with the notes for @Ann"));
}

TEST(CallChatRooms, TheLatestAgentReplyWithWordsWins)
{
    const auto agentRoom = [](const char* id, std::optional<qint64> atMs, const char* text, const char* kind = "agent") {
        ChatRoom room = roomsRoom(QString::fromLatin1(id));
        room.lastMessageSenderKind = QString::fromLatin1(kind);
        room.lastMessageId = QStringLiteral("m-") + room.id;
        room.lastMessageContent = QString::fromUtf8(text);
        if (atMs)
            room.lastMessageAt = kRoomsT0.plusMillis(*atMs);
        return room;
    };
    struct Case
    {
        const char* name;
        QList<ChatRoom> rooms;
        std::optional<QString> winner;
    };
    const Case cases[] = {
        {"later time wins", {agentRoom("call", 10, "first"), agentRoom("thread", 20, "second")}, QStringLiteral("thread")},
        {"no times: the first", {agentRoom("call", std::nullopt, "a"), agentRoom("thread", std::nullopt, "b")},
         QStringLiteral("call")},
        {"a person's message does not count", {agentRoom("call", 10, "hi", "human")}, std::nullopt},
        {"markup only leaves no words", {agentRoom("call", 10, "<br>&nbsp;")}, std::nullopt},
        {"other rooms are not the call's", {agentRoom("elsewhere", 10, "hello")}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<CallChatReply> reply =
            latestCallChatReply(c.rooms, QStringLiteral("call"), QStringLiteral("thread"));
        EXPECT_EQ(reply ? std::optional<QString>(reply->roomId) : std::nullopt, c.winner) << c.name;
    }
    EXPECT_EQ(callChatPreviewText(QStringLiteral("# Plan\n- see [the doc](https://x.y) <https://a.b>")),
              QStringLiteral("Plan see the doc https://a.b"));
}

} // namespace tolvik
