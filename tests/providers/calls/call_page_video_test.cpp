#include "providers/calls/call_page/call_page_video.h"

#include "core/calls/call_roster.h"
#include "providers/calls/call_page/call_page_engine.h"
#include "providers/calls/call_page/call_page_state.h"
#include "services/calls/call_session_registry.h"
#include "services/calls/media/call_media_engine.h"
#include "services/calls/media/scripted_media_client.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fixtures/task_outcome.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatParticipant member(const QString& id, const QString& name)
{
    ChatParticipant p;
    p.id = id;
    p.name = name;
    return p;
}

// A page whose media join answers an engine over the scripted client, joined as "me".
struct VideoPage
{
    ScriptedMediaClient client;
    test::FakeClock clock;
    CallSessionRegistry registry{clock};
    std::shared_ptr<CallMediaEngine> engine;

    CallPageDeps deps()
    {
        CallPageDeps d{clock, clock, registry};
        d.userId = QStringLiteral("user-me");
        d.fetchCallState = [](QString) -> QCoro::Task<std::optional<Json>> { co_return std::nullopt; };
        d.callRecord = [](QString) -> QCoro::Task<std::optional<Json>> { co_return std::nullopt; };
        d.leaveCall = [](QString) -> QCoro::Task<void> { co_return; };
        d.joinMedia = [this](QString) -> QCoro::Task<CallMediaJoinResult> {
            co_return CallMediaJoinResult{true, false, engine, {}, {}};
        };
        d.followCallEvents = [](std::function<void(const QString&, const Json&)>) { return std::function<void()>([] {}); };
        d.onReconnect = [](std::function<void()>) { return std::function<void()>([] {}); };
        d.analytics = [](const QString&, const Json&) {};
        d.startRingback = [] {};
        d.stopRingback = [] {};
        d.closeSurface = [] {};
        d.debugLine = [](const QString&) {};
        return d;
    }

    CallPageArgs args()
    {
        CallPageArgs a;
        a.callId = QStringLiteral("call_ABC");
        a.chatRoom.id = QStringLiteral("room-1");
        a.participants = {member(QStringLiteral("user-me"), QStringLiteral("Mira")),
                          member(QStringLiteral("user-jo"), QStringLiteral("Jo"))};
        a.media = CallMediaCredentials{};
        return a;
    }

    void makeEngine()
    {
        CallMediaEngine::Deps d{client, clock, clock, {}, {}};
        engine = std::make_shared<CallMediaEngine>(
            QStringLiteral("abc"),
            CallMediaCredentials{QStringLiteral("wss://media.test"), QStringLiteral("room-1"), QStringLiteral("t1"),
                                 QStringLiteral("me")},
            CallMediaRefresh{}, std::move(d));
        auto joined = test::followTask(engine->join(false, true));
        EXPECT_TRUE(test::pumpUntil([&] { return joined->done; }));
    }
};

CallPerson rosterPerson(const QString& identity, bool local)
{
    CallPerson p;
    p.identity = identity;
    p.isLocal = local;
    return p;
}

TEST(CallPageVideo, ThisUserIsTheEnginesOwnIdentityAndOthersTheirOwnWithTheScreenForTheScreenFeed)
{
    VideoPage script;
    CallPageState page(script.args(), script.deps());
    const CallVideoFor videoFor = callPageVideoFor(page);
    // No engine yet: no video, the cards show avatars.
    EXPECT_EQ(videoFor(rosterPerson(QString::fromLatin1(kLocalIdentity), true), CallFeedKind::camera), nullptr);

    script.makeEngine();
    page.start();
    script.clock.advanceMs(0);
    ASSERT_EQ(page.engineBinding().engine(), script.engine);

    struct Case
    {
        CallPerson person;
        CallFeedKind feed;
        const char* identity;
        bool screen;
    };
    const Case cases[] = {
        {rosterPerson(QString::fromLatin1(kLocalIdentity), true), CallFeedKind::camera, "me", false},
        {rosterPerson(QString::fromLatin1(kLocalIdentity), true), CallFeedKind::screen, "me", true},
        {rosterPerson(QStringLiteral("user-jo"), false), CallFeedKind::camera, "user-jo", false},
        {rosterPerson(QStringLiteral("user-jo"), false), CallFeedKind::screen, "user-jo", true},
    };
    for (const Case& c : cases) {
        CallVideoSource* source = videoFor(c.person, c.feed);
        ASSERT_NE(source, nullptr) << c.identity;
        EXPECT_EQ(source, script.engine->videoView(QString::fromLatin1(c.identity), c.screen)) << c.identity;
    }
}

} // namespace
} // namespace tolvik
