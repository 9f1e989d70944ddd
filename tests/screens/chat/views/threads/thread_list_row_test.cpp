#include "screens/chat/views/threads/thread_list_row.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/agents/agent_activity_provider.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/threads/thread_sender_labels.h"
#include "providers/presence/chat_presence_service.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "providers/users/user_cache_notifier.h"
#include "support/fakes/fake_clock.h"
#include "widgets/chat/agents/agent_phase_glyph.h"
#include "screens/chat/views/threads/thread_crumbs.h"
#include "widgets/chat/transcript/typing_indicator.h"
#include "widgets/ui/motion/motion_mark.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

namespace tolvik {
namespace {

const Provider<ValueNotifier<QHash<QString, QList<ChatParticipant>>>> listRowRosters{
    "listRowRosters",
    [](StateContainer&) { return std::make_unique<ValueNotifier<QHash<QString, QList<ChatParticipant>>>>(); }};
// The activity the rows show, set per thread by the tests.
const Provider<ValueNotifier<QHash<QString, AgentActivity>>> listRowActivity{
    "listRowActivity", [](StateContainer&) { return std::make_unique<ValueNotifier<QHash<QString, AgentActivity>>>(); }};
const Provider<ValueNotifier<QHash<QString, SeatFloors>>> listRowFloors{
    "listRowFloors", [](StateContainer&) { return std::make_unique<ValueNotifier<QHash<QString, SeatFloors>>>(); }};

constexpr qint64 kListRowNow = 1'765'000'000'000'000;

ChatParticipant listRowPerson(const QString& id, const QString& name)
{
    ChatParticipant p;
    p.id = id;
    p.name = name;
    p.actorKind = QStringLiteral("user");
    return p;
}

ChatRoom listRowThread(const QString& id = QStringLiteral("t1"))
{
    ChatRoom thread;
    thread.id = id;
    thread.type = ChatRoomType::group;
    thread.name = QStringLiteral("Press kit");
    thread.parentRoomId = QStringLiteral("launch");
    thread.sourceMessageId = QStringLiteral("m-source");
    thread.threadDepth = 1;
    thread.lastMessageId = QStringLiteral("m-9");
    thread.lastMessageAt = Instant::fromMicros(kListRowNow - 5 * 60'000'000LL);
    thread.lastMessageContent = QStringLiteral("Draft is **ready**");
    thread.lastMessageSenderId = QStringLiteral("u-ana");
    thread.lastMessageSender = QStringLiteral("Ana");
    return thread;
}

ChatRoom listRowRoom(const QString& id, const QString& name, std::optional<QString> parent = std::nullopt)
{
    ChatRoom room;
    room.id = id;
    room.type = ChatRoomType::group;
    room.name = name;
    room.parentRoomId = std::move(parent);
    return room;
}

class ThreadListRowTest : public ::testing::Test
{
protected:
    ThreadListRowTest()
        : state(root, std::vector<ProviderOverride>{
              chatViewerIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("u-me"))),
              agentViewerProvider.overrideWithValue(AgentViewer{}),
              chatParticipantsByRoomProvider.overrideWith([](StateContainer& c, const QString& id) {
                  return ComputedNotifier<QList<ChatParticipant>>::create(
                      c, [id](Watch& w) { return w.watch(listRowRosters).value(id); });
              }),
              viewerSeatFloorsInRoomProvider.overrideWith([](StateContainer& c, const QString& id) {
                  return ComputedNotifier<std::optional<SeatFloors>>::create(c, [id](Watch& w) {
                      const auto& floors = w.watch(listRowFloors);
                      return floors.contains(id) ? std::optional(floors.value(id)) : std::nullopt;
                  });
              }),
              agentActivityProvider.overrideWith([](StateContainer& c, const QString& id) {
                  return ComputedNotifier<std::optional<AgentActivity>>::create(c, [id](Watch& w) {
                      const auto& all = w.watch(listRowActivity);
                      return all.contains(id) ? std::optional(all.value(id)) : std::nullopt;
                  });
              }),
              typingInRoomProvider.overrideWith(
                  [](StateContainer&, const QString&) { return std::make_unique<TypingInRoomHolder>(QStringList()); }),
          })
    {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        new QVBoxLayout(&window);
        window.resize(1000, 200);
        User ana;
        ana.id = QStringLiteral("u-ana");
        ana.displayName = QStringLiteral("Ana Maria Lopez");
        state.read(userCacheProvider).upsert(ana);
        state.read(listRowRosters)
            .setState({{QStringLiteral("launch"),
                        {listRowPerson(QStringLiteral("u-me"), QStringLiteral("Mia Berg")),
                         listRowPerson(QStringLiteral("u-ana"), QStringLiteral("Ana Maria Lopez")),
                         listRowPerson(QStringLiteral("u-bo"), QStringLiteral("Bo Lind"))}}});
    }

    void setActivity(const QString& threadId, const AgentActivity& activity)
    {
        state.read(listRowActivity).update([&](auto all) {
            all.insert(threadId, activity);
            return all;
        });
    }

    ThreadListRow* show(ThreadListRowOptions options)
    {
        if (!options.onTap)
            options.onTap = [this] { ++taps; };
        auto* row = new ThreadListRow(state, std::move(options));
        window.layout()->addWidget(row);
        window.show();
        QApplication::processEvents();
        return row;
    }

    test::FakeClock clock{Instant::fromMicros(kListRowNow)};
    StateContainer root;
    StateContainer state;
    QWidget window;
    int taps = 0;
};

TEST_F(ThreadListRowTest, ShowsTitlePipsTimeAndTheLatestReplyWithItsSender)
{
    ChatRoom thread = listRowThread();
    thread.unreadCount = 100;
    thread.unreadMentionCount = 2;
    ThreadListRow* row = show({thread});
    EXPECT_EQ(row->height(), 56);
    EXPECT_EQ(row->titleText(), "Press kit");
    EXPECT_EQ(row->secondLineText(), "Ana: Draft is ready") << "the cached name's first word";
    // The mention mark, then the count, then the time.
    EXPECT_EQ(row->trailingParts(), (QStringList{"@", "99+", "5m"}));
    EXPECT_EQ(row->leadingGlyph(), ThreadListGlyph::people);
    EXPECT_EQ(row->leadingGlyphColor(), currentTokens().color(ColorRole::Accent)) << "unread: accent";

    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(200, 28));
    EXPECT_EQ(taps, 1);
}

TEST_F(ThreadListRowTest, ALockedThreadTellsNothingButKeepsItsPipsAndTime)
{
    ChatRoom thread = listRowThread();
    thread.unreadMentionCount = 1;
    SeatFloors floors;
    floors.internalVisibleFrom = Instant::fromMicros(kListRowNow); // the seat is newer than the last message
    state.read(listRowFloors).setState({{thread.id, floors}});
    ThreadListRow* row = show({thread});
    EXPECT_TRUE(row->look().locked);
    EXPECT_EQ(row->leadingGlyph(), ThreadListGlyph::lock);
    EXPECT_EQ(row->titleText(), QStringLiteral("Earlier discussion \u2014 not shared with you"));
    EXPECT_EQ(row->titleColor(), currentTokens().colors.tertiaryLabel);
    EXPECT_EQ(row->secondLineText(), " ");
    EXPECT_EQ(row->trailingParts(), (QStringList{"@", "5m"}));

    // While agents work in it, their phase leads instead of the lock.
    setActivity(thread.id, AgentActivity{{AgentActivityMember{false, QStringLiteral("Scout")}}, AgentPhase::needsYou});
    QApplication::processEvents();
    EXPECT_EQ(row->leadingGlyph(), ThreadListGlyph::agents);
    EXPECT_EQ(row->secondLineText(), " ");
}

TEST_F(ThreadListRowTest, SecondLineReadsTypingThenAgentsThenNoRepliesYet)
{
    ChatRoom thread = listRowThread();
    ThreadListRow* row = show({thread});

    // Only typists found in the roster (the parent's, the thread has none) are named.
    state.read(typingInRoomProvider(thread.id)).setState({QStringLiteral("u-bo"), QStringLiteral("u-stranger")});
    QApplication::processEvents();
    EXPECT_EQ(row->secondLineText(), QStringLiteral("Bo is typing…"));
    state.read(typingInRoomProvider(thread.id)).setState({QStringLiteral("u-stranger")});
    QApplication::processEvents();
    EXPECT_EQ(row->secondLineText(), QStringLiteral("typing…"));

    setActivity(thread.id, AgentActivity{{AgentActivityMember{false, QStringLiteral("Scout")}}, AgentPhase::working});
    QApplication::processEvents();
    EXPECT_EQ(row->leadingGlyph(), ThreadListGlyph::agents);
    EXPECT_EQ(row->secondLineText(), QStringLiteral("Scout is working…"));
    auto* glyph = row->findChild<AgentPhaseGlyph*>();
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->phase(), AgentPhase::working);

    state.read(listRowActivity).update([&](auto all) { all.remove(thread.id); return all; });
    state.read(typingInRoomProvider(thread.id)).setState({});
    QApplication::processEvents();
    EXPECT_EQ(row->secondLineText(), "Ana: Draft is ready");

    ChatRoom quiet = listRowThread(QStringLiteral("t2"));
    quiet.lastMessageId = quiet.sourceMessageId; // its last message is the one it grew from
    EXPECT_EQ(show({quiet})->secondLineText(), "No replies yet");
}

TEST_F(ThreadListRowTest, TitleFollowsTheFirstCachedMessageWhileTheThreadIsUnnamed)
{
    ChatRoom thread = listRowThread();
    thread.name = QStringLiteral("Thread");
    ThreadListRow* row = show({thread});
    EXPECT_EQ(row->titleText(), "Thread");
    ChatMessage source;
    source.id = QStringLiteral("m-source");
    source.roomId = QStringLiteral("launch");
    source.content = QStringLiteral("Venue options for March");
    state.read(messageCacheNotifierProvider).setCacheFor(QStringLiteral("launch"), {source});
    QApplication::processEvents();
    EXPECT_EQ(row->titleText(), "Venue options for March");
}

TEST_F(ThreadListRowTest, InsetGlyphsAndFills)
{
    struct Case
    {
        bool indented;
        qint64 depth;
        int inset;
    };
    for (const Case c : {Case{false, 5, 16}, Case{true, 1, 36}, Case{true, 2, 48}, Case{true, 3, 60}, Case{true, 5, 60}}) {
        ChatRoom thread = listRowThread(QStringLiteral("t-%1-%2").arg(c.indented).arg(c.depth));
        thread.threadDepth = c.depth;
        ThreadListRowOptions options{thread};
        options.indented = c.indented;
        EXPECT_EQ(show(options)->startInset(), c.inset) << c.indented << " depth " << c.depth;
    }

    ChatRoom privateThread = listRowThread(QStringLiteral("t-private"));
    privateThread.inheritsMembership = false;
    ThreadListRow* locked = show({privateThread});
    EXPECT_EQ(locked->leadingGlyph(), ThreadListGlyph::lock);
    EXPECT_EQ(locked->leadingGlyphColor(), withOpacity(currentTokens().colors.secondaryLabel, 0.6));

    ChatRoom record = listRowThread(QStringLiteral("t-record"));
    record.embedRecord = EmbedThreadRecord{QStringLiteral("order"), QStringLiteral("o-1"), std::nullopt,
                                           EmbedRecordStatus{QStringLiteral("Shipped"), QStringLiteral("success")}};
    ThreadListRow* recordRow = show({record});
    EXPECT_EQ(recordRow->leadingGlyph(), ThreadListGlyph::record);
    EXPECT_NE(recordRow->findChild<QWidget*>(QStringLiteral("thread-row-chip")), nullptr);

    ThreadListRowOptions active{listRowThread(QStringLiteral("t-active"))};
    active.active = true;
    active.selected = true;
    EXPECT_EQ(show(active)->fill(), currentTokens().colors.selectedFill);
    ThreadListRowOptions selected{listRowThread(QStringLiteral("t-selected"))};
    selected.selected = true;
    EXPECT_EQ(show(selected)->fill(), withOpacity(currentTokens().color(ColorRole::Accent), 0.1));
}

TEST_F(ThreadListRowTest, CrumbsNameThePathAndStayWithinFortyPercent)
{
    QList<ChatRoom> rooms;
    rooms << listRowRoom(QStringLiteral("r1"), QStringLiteral("Launch"));
    for (int i = 2; i <= 5; ++i)
        rooms << listRowRoom(QStringLiteral("r%1").arg(i), QStringLiteral("Level %1").arg(i), rooms.last().id);
    rooms << listRowRoom(QStringLiteral("r6"), QStringLiteral("Thread"), rooms.last().id);
    ThreadListRowOptions options{listRowThread()};
    options.crumbs = rooms;
    ThreadListRow* row = show(options);
    ASSERT_NE(row->crumbs(), nullptr);
    EXPECT_EQ(row->crumbs()->parts(), (QStringList{"Launch", "/", "…", "/", "Thread", "/"}));
    EXPECT_TRUE(row->crumbs()->crumbButtons().isEmpty()) << "a row's crumbs only tell the way";
    EXPECT_LE(row->crumbs()->width(), int((row->width() - 16 - 16 - 28) * 0.4) + 1);

    // An unnamed thread among the crumbs follows its first cached message.
    ChatMessage first;
    first.id = QStringLiteral("m-first");
    first.roomId = QStringLiteral("r6");
    first.content = QStringLiteral("Budget");
    first.serverSeqId = 1;
    state.read(messageCacheNotifierProvider).setCacheFor(QStringLiteral("r6"), {first});
    QApplication::processEvents();
    EXPECT_EQ(row->crumbs()->parts().value(4), "Budget");
}

TEST_F(ThreadListRowTest, TappableCrumbsOpenTheirRoomWithATouchBoxOnNarrowWindows)
{
    const QList<ChatRoom> rooms{listRowRoom(QStringLiteral("r1"), QStringLiteral("Launch")),
                                listRowRoom(QStringLiteral("r2"), QStringLiteral("Venue"), QStringLiteral("r1"))};
    QStringList opened;
    auto* crumbs = new ThreadCrumbs(state, rooms, [&](const ChatRoom& room) { opened << room.id; });
    window.layout()->addWidget(crumbs);
    window.resize(700, 200);
    window.show();
    QApplication::processEvents();
    ASSERT_EQ(crumbs->crumbButtons().size(), 2);
    EXPECT_EQ(crumbs->parts(), (QStringList{"Launch", "/", "Venue", "/"}));
    EXPECT_GE(crumbs->crumbButtons().first()->height(), 44);
    QTest::mouseClick(crumbs->crumbButtons().last(), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{"r2"});

    window.resize(1000, 200);
    QApplication::processEvents();
    EXPECT_LT(crumbs->crumbButtons().first()->sizeHint().height(), 44);

    auto* none = new ThreadCrumbs(state, {});
    window.layout()->addWidget(none);
    QApplication::processEvents();
    EXPECT_FALSE(none->isVisible());
    EXPECT_TRUE(none->parts().isEmpty());
}

TEST(AgentPhaseGlyph, WorkingTurnsUnlessMotionIsReducedAndThinkingShowsTheDots)
{
    test::FakeClock clock;
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    auto* layout = new QVBoxLayout(&window);
    auto* working = new AgentPhaseGlyph(AgentPhase::working);
    auto* thinking = new AgentPhaseGlyph(AgentPhase::thinking);
    auto* needsYou = new AgentPhaseGlyph(AgentPhase::needsYou);
    layout->addWidget(working);
    layout->addWidget(thinking);
    layout->addWidget(needsYou);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(working->size(), QSize(16, 16));
    EXPECT_TRUE(working->isTurning());
    EXPECT_FALSE(needsYou->isTurning());
    ASSERT_NE(thinking->dots(), nullptr);
    EXPECT_EQ(thinking->dots()->size(), QSize(16, 16));
    EXPECT_EQ(needsYou->dots(), nullptr);

    ReducedMotion::instance().setEnabled(true);
    EXPECT_FALSE(working->isTurning());
    ReducedMotion::instance().setEnabled(false);
    EXPECT_TRUE(working->isTurning());
}

} // namespace
} // namespace tolvik
