#include "providers/calls/call_page/call_page_live.h"

#include "providers/calls/call_page/call_page_state.h"
#include "services/calls/call_session_registry.h"
#include "support/fakes/fake_clock.h"

#include <gtest/gtest.h>

#include <tuple>

namespace tolvik {
namespace {

struct LivePageRig
{
    test::FakeClock clock;
    CallSessionRegistry registry{clock};
    QList<std::tuple<QString, bool, bool>> presence;
    QStringList snapshots;
    bool captionsAvailable = true;
    bool listeningOff = false;
    std::unique_ptr<CallPageState> page;
    std::unique_ptr<CallPageLive> live;

    explicit LivePageRig(const char* callId = "call_ABC")
    {
        CallPageArgs args;
        args.callId = QString::fromLatin1(callId);
        args.chatRoom.id = QStringLiteral("room-1");
        page = std::make_unique<CallPageState>(args, CallPageDeps{clock, clock, registry});
        page->start();
        CallPageLiveDeps deps;
        deps.setPresence = [this](const QString& key, bool present, bool visible) {
            presence.append({key, present, visible});
        };
        deps.applySnapshot = [this](const QString& key, const Json&) { snapshots << key; };
        deps.captionsAvailable = [this] { return captionsAvailable; };
        deps.listeningOff = [this](const QString&) { return listeningOff; };
        live = std::make_unique<CallPageLive>(*page, std::move(deps));
    }

    ~LivePageRig()
    {
        live.reset();
        page->dispose();
    }

    void snapshot(Json value)
    {
        Q_EMIT page->sessionSnapshotTaken(value);
        clock.advanceMs(0);
    }
};

TEST(CallPageLive, OnlyALivekitSnapshotMakesTheJoinedCallPresentAndMinimisingHidesIt)
{
    LivePageRig rig;
    rig.page->update([](CallPageRecord& r) { r.joined = true; });
    rig.clock.advanceMs(0);
    rig.snapshot(Json{{"source", "livekit"}});
    EXPECT_TRUE(rig.page->record().liveSource);
    ASSERT_FALSE(rig.presence.isEmpty());
    EXPECT_EQ(rig.presence.last(), std::make_tuple(QStringLiteral("abc"), true, true));
    // Any other source hides the live views and is told as not present.
    rig.snapshot(Json{{"source", "daily"}});
    EXPECT_FALSE(rig.page->record().liveSource);
    EXPECT_EQ(rig.presence.last(), std::make_tuple(QStringLiteral("abc"), false, true));
    EXPECT_EQ(rig.snapshots, (QStringList{QStringLiteral("abc"), QStringLiteral("abc")}));

    rig.snapshot(Json{{"source", "livekit"}});
    rig.page->setMinimized(true);
    rig.clock.advanceMs(0);
    EXPECT_EQ(rig.presence.last(), std::make_tuple(QStringLiteral("abc"), true, false));
    rig.page->setMinimized(false);
    rig.clock.advanceMs(0);
    EXPECT_EQ(rig.presence.last(), std::make_tuple(QStringLiteral("abc"), true, true));
    // Told once per change, not on every page change.
    const int told = rig.presence.size();
    rig.page->update([](CallPageRecord&) {});
    rig.clock.advanceMs(0);
    EXPECT_EQ(rig.presence.size(), told);
}

TEST(CallPageLive, ASnapshotsRoomAndThreadBecomeTheCallsChatAndAMissingRoomLeavesIt)
{
    LivePageRig rig;
    rig.snapshot(Json{{"source", "livekit"}, {"chat_room_id", "room-9"}, {"thread_id", "thread-2"}});
    EXPECT_EQ(rig.page->record().callChatRoomId, std::optional<QString>(QStringLiteral("room-9")));
    EXPECT_EQ(rig.page->record().callThreadId, std::optional<QString>(QStringLiteral("thread-2")));
    rig.snapshot(Json{{"source", "livekit"}, {"chat_room_id", ""}});
    EXPECT_EQ(rig.page->record().callChatRoomId, std::optional<QString>(QStringLiteral("room-9")));
    rig.snapshot(Json{{"source", "livekit"}, {"chat_room_id", "room-9"}});
    EXPECT_EQ(rig.page->record().callThreadId, std::nullopt);
}

TEST(CallPageLive, TheTranscriptIsOfferedOnlyForAJoinedLiveCallWithItsRowKeyCaptionsAndListening)
{
    LivePageRig rig;
    EXPECT_EQ(rig.live->transcriptSession(), std::nullopt);
    rig.page->update([](CallPageRecord& r) { r.joined = true; });
    rig.snapshot(Json{{"source", "livekit"}});
    EXPECT_FALSE(rig.live->transcriptOffered()) << "no session row key yet";
    rig.page->update([](CallPageRecord& r) { r.sessionPk = QStringLiteral("pk-1"); });
    rig.clock.advanceMs(0);
    EXPECT_TRUE(rig.live->transcriptOffered());
    EXPECT_EQ(rig.live->transcriptSession(), std::optional<QString>(QStringLiteral("pk-1")));
    rig.captionsAvailable = false;
    EXPECT_FALSE(rig.live->transcriptOffered());
    rig.captionsAvailable = true;
    rig.listeningOff = true;
    EXPECT_FALSE(rig.live->transcriptOffered());
}

TEST(CallPageLive, APrefixedAndABareCallIdFollowTheSameLiveEntry)
{
    for (const char* id : {"call_abc", "abc", "CALL_ABC"}) {
        LivePageRig rig(id);
        EXPECT_EQ(rig.live->key(), QStringLiteral("abc")) << id;
    }
}

} // namespace
} // namespace tolvik
