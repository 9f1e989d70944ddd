#include "providers/calls/call_page/call_page_participants.h"

#include "models/calls/call_session.h"
#include "providers/calls/call_page/call_page_engine.h"
#include "providers/calls/call_page/call_page_state.h"
#include "services/calls/call_session_registry.h"
#include "services/calls/media/call_media_engine.h"
#include "services/calls/media/scripted_media_client.h"
#include "services/calls/supabase_call_service.h"
#include "utils/async/completer.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fixtures/task_outcome.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace page_participants_test {

constexpr const char* kSelf = "user-me";

ChatParticipant person(const QString& id, const QString& name, bool external = false)
{
    ChatParticipant p;
    p.id = id;
    p.name = name;
    if (external)
        p.membershipClass = QStringLiteral("external");
    return p;
}

struct ParticipantsRig
{
    test::FakeClock clock;
    CallSessionRegistry registry{clock};
    ScriptedMediaClient client;
    std::shared_ptr<CallMediaEngine> engine;
    std::optional<Json> callState;
    std::optional<Completer<std::optional<Json>>> heldRead;
    int reads = 0;
    QStringList traces;
    int flushes = 0;
    int beeps = 0;
    QStringList leaves;
    QList<CallKnockToast> knocks;
    QStringList toasts;
    bool admitFails = false;
    QHash<QString, Json> users;
    QList<CallGuest> guestList;
    int guestReads = 0;
    QHash<QString, Json> roomRows;
    int roomLookups = 0;
    bool roomLookupFails = false;
    std::function<QCoro::Task<std::optional<CallRingOutcome>>()> ring;
    std::unique_ptr<CallPageState> page;
    std::unique_ptr<CallPageParticipants> parts;

    void open(ChatRoomType type, QList<ChatParticipant> others = {person("user-jo", "Jo")},
              QString roomId = QStringLiteral("room-1"))
    {
        CallPageArgs args;
        args.callId = QStringLiteral("call_abc");
        args.chatRoom.id = roomId;
        args.chatRoom.type = type;
        args.participants = {person(kSelf, "Mira")};
        args.participants.append(others);
        CallPageDeps d{clock, clock, registry};
        d.userId = QString::fromLatin1(kSelf);
        page = std::make_unique<CallPageState>(args, std::move(d));
        page->start();
        page->update([](CallPageRecord& r) {
            r.joined = true;
            r.everConnected = true;
        });
        CallPageParticipantsDeps p{clock, clock, registry, QString::fromLatin1(kSelf)};
        p.fetchCallState = [this](QString) -> QCoro::Task<std::optional<Json>> {
            ++reads;
            if (heldRead)
                co_return co_await heldRead->task();
            co_return callState;
        };
        p.userById = [this](QString id) -> QCoro::Task<std::optional<Json>> {
            co_return users.contains(id) ? std::optional<Json>(users.value(id)) : std::nullopt;
        };
        p.callGuests = [this](QString) -> QCoro::Task<QList<CallGuest>> {
            ++guestReads;
            co_return guestList;
        };
        p.ringCallees = [this](QString, QStringList) { return ring(); };
        p.leaveChannel = [this](CallEndCause, CallEndSurface surface) -> QCoro::Task<void> {
            leaves.append(callEndSurfaceText(surface));
            co_return;
        };
        p.admit = [this](PendingJoinRequest) -> QCoro::Task<void> {
            if (admitFails)
                throw std::runtime_error("offline");
            co_return;
        };
        p.deny = [](PendingJoinRequest) -> QCoro::Task<void> {
            throw std::runtime_error("offline");
            co_return;
        };
        p.playNotificationBeep = [this] { ++beeps; };
        p.lookupRoom = [this](QString id) -> QCoro::Task<std::optional<Json>> {
            ++roomLookups;
            if (roomLookupFails)
                throw std::runtime_error("offline");
            co_return roomRows.contains(id) ? std::optional<Json>(roomRows.value(id)) : std::nullopt;
        };
        p.trace = [this](const QString&, const QString& message, const Json&) { traces.append(message); };
        p.flushTrace = [this] { ++flushes; };
        parts = std::make_unique<CallPageParticipants>(*page, std::move(p));
        QObject::connect(parts.get(), &CallPageParticipants::knockShown,
                         [this](const CallKnockToast& toast) { knocks.append(toast); });
        QObject::connect(page.get(), &CallPageState::toastShown,
                         [this](const CallToast& toast) { toasts.append(toast.message); });
    }

    // A joined engine whose room holds `identity` (no name in its token).
    void joinWith(const QString& identity)
    {
        MediaRemoteParticipant remote;
        remote.identity = identity;
        client.participantsOnConnect = {remote};
        CallMediaEngine::Deps deps{client, clock, clock, {}, {}};
        engine = std::make_shared<CallMediaEngine>(
            QStringLiteral("abc"),
            CallMediaCredentials{QStringLiteral("wss://m"), QStringLiteral("r"), QStringLiteral("t"), QString(kSelf)},
            CallMediaRefresh{}, std::move(deps));
        auto joined = test::followTask(engine->join(false, true));
        ASSERT_TRUE(test::pumpUntil([&] { return joined->done; }));
        page->engineBinding().attach(engine);
    }

    int count(const char* message) const { return static_cast<int>(traces.count(QString::fromLatin1(message))); }
};

Json rows(std::initializer_list<const char*> userIds)
{
    Json list = Json::array();
    for (const char* id : userIds)
        list.push_back(Json{{"user_id", id}, {"media_identity", id}});
    return Json{{"participants", list}};
}

TEST(CallPageParticipants, ARosterRowWithoutATileIsASeedMarkedFailedAfterFortyFiveSeconds)
{
    ParticipantsRig rig;
    rig.open(ChatRoomType::group);
    rig.parts->applyRosterSnapshot(rows({kSelf, "user-jo"}), rig.clock.now());
    ASSERT_EQ(rig.page->record().seeds.size(), 1);
    EXPECT_EQ(rig.page->record().seeds[0].userId, QStringLiteral("user-jo"));
    EXPECT_FALSE(rig.page->record().seeds[0].failed);
    rig.clock.advanceMs(44999);
    EXPECT_FALSE(rig.page->record().seeds[0].failed);
    rig.clock.advanceMs(1);
    EXPECT_TRUE(rig.page->record().seeds[0].failed);
    EXPECT_EQ(rig.count("connecting people marked: they never reached the channel"), 1);
    rig.clock.advanceMs(60000);
    EXPECT_EQ(rig.count("connecting people marked: they never reached the channel"), 1);
}

TEST(CallPageParticipants, OnlyPeopleInTheCallGetATileOrASeedNotThoseRungDeclinedOrMissed)
{
    ParticipantsRig rig;
    rig.open(ChatRoomType::group, {person("user-jo", "Jo"), person("user-kim", "Kim")});
    Json list = Json::array();
    for (const char* status : {"joined", "invited", "ringing", "declined", "missed"}) {
        const std::string id = std::string("user-") + status;
        list.push_back(Json{{"user_id", id}, {"media_identity", id}, {"attendance_status", status}});
    }
    list.push_back(Json{{"user_id", "user-plain"}, {"media_identity", "user-plain"}}); // no status: in the call
    rig.parts->applyRosterSnapshot(Json{{"participants", list}}, rig.clock.now());
    QStringList seeded;
    for (const ConnectingSeed& seed : rig.page->record().seeds)
        seeded.append(seed.userId);
    EXPECT_EQ(seeded, (QStringList{"user-joined", "user-plain"}));
    EXPECT_TRUE(rig.page->record().remotes.isEmpty());
}

TEST(CallPageParticipants, RefreshesAskedForDuringARefreshCollapseIntoOneMore)
{
    ParticipantsRig rig;
    rig.open(ChatRoomType::group);
    rig.heldRead.emplace();
    auto first = test::followTask(rig.parts->refreshRosterSnapshot());
    test::followTask(rig.parts->refreshRosterSnapshot());
    test::followTask(rig.parts->refreshRosterSnapshot());
    EXPECT_EQ(rig.reads, 1);
    Completer<std::optional<Json>> answer = *rig.heldRead;
    rig.heldRead.reset();
    rig.callState = rows({"user-jo"});
    answer.complete(rows({"user-jo"}));
    rig.clock.advanceMs(0);
    EXPECT_TRUE(first->done);
    EXPECT_EQ(rig.reads, 2);
}

TEST(CallPageParticipants, ARemoteNothingNamesIsRetriedFiveTimesThenGivenUpAndFlushed)
{
    ParticipantsRig rig;
    rig.open(ChatRoomType::group);
    rig.joinWith(QStringLiteral("user-x"));
    CallMediaPeer peer;
    peer.identity = QStringLiteral("user-x");
    test::followTask(rig.parts->resolveRemoteIdentity(peer));
    ASSERT_EQ(rig.page->record().remotes.size(), 1);
    EXPECT_EQ(rig.page->record().remotes[0].displayName, QStringLiteral("Participant"));
    for (int attempt = 1; attempt <= CallPageParticipants::kReresolveAttempts; ++attempt) {
        rig.clock.advanceMs(1499);
        EXPECT_EQ(rig.count("tile identity re-resolve attempt"), attempt - 1);
        rig.clock.advanceMs(1);
        EXPECT_EQ(rig.count("tile identity re-resolve attempt"), attempt);
    }
    EXPECT_EQ(rig.count("tile identity gave up, it stays a placeholder"), 1);
    EXPECT_EQ(rig.flushes, 1);
    rig.clock.advanceMs(10000);
    EXPECT_EQ(rig.count("tile identity re-resolve attempt"), CallPageParticipants::kReresolveAttempts);
}

TEST(CallPageParticipants, TheLastRemoteLeavingAGroupCallEndsItFiveSecondsLaterUnlessSomeoneJoins)
{
    ParticipantsRig rig;
    rig.open(ChatRoomType::group);
    rig.parts->scheduleAllRemotesLeftDismiss();
    rig.clock.advanceMs(4999);
    EXPECT_TRUE(rig.leaves.isEmpty());
    rig.clock.advanceMs(1);
    EXPECT_EQ(rig.leaves, QStringList{callEndSurfaceText(CallEndSurface::timer)});

    ParticipantsRig rejoined;
    rejoined.open(ChatRoomType::group);
    rejoined.parts->scheduleAllRemotesLeftDismiss();
    rejoined.clock.advanceMs(3000);
    rejoined.parts->cancelAllRemotesLeftDismiss();
    rejoined.clock.advanceMs(10000);
    EXPECT_TRUE(rejoined.leaves.isEmpty());

    ParticipantsRig direct;
    direct.open(ChatRoomType::direct);
    direct.parts->scheduleAllRemotesLeftDismiss();
    direct.clock.advanceMs(10000);
    EXPECT_TRUE(direct.leaves.isEmpty());
}

TEST(CallPageParticipants, RingingIntoTheCallTellsEveryRefusalAndIgnoresASecondRing)
{
    const struct
    {
        std::function<void()> fail;
        const char* text;
    } cases[] = {
        {[] { throw UserBusyException(); }, "Ana is on another call"},
        {[] { throw CallInviteException(QStringLiteral("meeting_call_cannot_grow")); },
         "This call belongs to a meeting. Invite them to the meeting instead."},
        {[] { throw CallInviteException(QStringLiteral("callee_not_in_audience")); }, "Ana can't be rung into this call."},
        {[] { throw std::runtime_error("boom"); }, "Couldn't ring Ana. Please try again."},
        {[] {}, "Couldn't ring Ana. Please try again."}, // no answer at all
    };
    for (const auto& c : cases) {
        ParticipantsRig rig;
        rig.open(ChatRoomType::group);
        rig.ring = [fail = c.fail]() -> QCoro::Task<std::optional<CallRingOutcome>> {
            fail();
            co_return std::nullopt;
        };
        test::followTask(rig.parts->ringPerson(person("user-ana", "Ana")));
        EXPECT_EQ(rig.toasts, QStringList{QString::fromUtf8(c.text)});
        EXPECT_TRUE(rig.parts->ringingPeople().isEmpty());
    }

    ParticipantsRig rig;
    rig.open(ChatRoomType::group);
    Completer<std::optional<CallRingOutcome>> pending;
    int rings = 0;
    rig.ring = [&]() {
        ++rings;
        return pending.task();
    };
    test::followTask(rig.parts->ringPerson(person("user-ana", "Ana")));
    test::followTask(rig.parts->ringPerson(person("user-ana", "Ana")));
    EXPECT_EQ(rings, 1);
    pending.complete(CallRingOutcome{});
    rig.clock.advanceMs(0);
    ASSERT_EQ(rig.parts->ringingPeople().size(), 1);
    rig.clock.advanceMs(CallPageParticipants::kRingIntoCallMs);
    EXPECT_TRUE(rig.parts->ringingPeople().isEmpty());
}

TEST(CallPageParticipants, KnocksShowAToastAndBeepOnlyOnACallThatExpectsThem)
{
    PendingJoinRequest knock;
    knock.id = QStringLiteral("r1");
    knock.userName = QStringLiteral("Ola");

    ParticipantsRig internal;
    internal.open(ChatRoomType::group);
    internal.parts->announceKnock(knock);
    EXPECT_TRUE(internal.knocks.isEmpty());
    EXPECT_EQ(internal.beeps, 0);

    ParticipantsRig external;
    external.open(ChatRoomType::group, {person("user-jo", "Jo", true)});
    external.parts->announceKnock(knock);
    ASSERT_EQ(external.knocks.size(), 1);
    EXPECT_EQ(external.knocks[0].id, QStringLiteral("knock:r1"));
    EXPECT_EQ(external.knocks[0].durationMs, 30000);
    EXPECT_EQ(external.beeps, 1);

    external.admitFails = true;
    test::followTask(external.parts->admitKnock(knock));
    test::followTask(external.parts->denyKnock(knock));
    EXPECT_EQ(external.toasts, (QStringList{"Couldn't let Ola in.", "Couldn't turn Ola away."}));
}

CallGuest guest(const char* requestId, const char* name)
{
    CallGuest g;
    g.requestId = QString::fromLatin1(requestId);
    g.name = QString::fromLatin1(name);
    return g;
}

TEST(CallPageParticipants, EachRemoteIsNamedFromTheBestSourceThereIs)
{
    struct Case
    {
        const char* label;
        const char* identity;
        std::optional<QString> tokenName;
        const char* name;
        std::optional<QString> avatar;
    };
    const Case cases[] = {
        // A member of the page's room, with the cached user's avatar since the member has none.
        {"room member", "user-jo", std::nullopt, "Jo", QStringLiteral("https://a/jo.png")},
        {"call state row", "user-zed", std::nullopt, "Zed", QStringLiteral("https://a/zed.png")},
        {"user cache", "user-kim", std::nullopt, "Kim Lee", std::nullopt},
        {"guest", "guest:r1", std::nullopt, "Gia", std::nullopt},
        {"media token", "user-nobody", QStringLiteral("Tok"), "Tok", std::nullopt},
        {"nothing", "user-nobody", std::nullopt, "Participant", std::nullopt},
    };
    for (const Case& c : cases) {
        ParticipantsRig rig;
        rig.open(ChatRoomType::group);
        rig.users.insert(QStringLiteral("user-jo"), Json{{"avatar_url", "https://a/jo.png"}});
        rig.users.insert(QStringLiteral("user-kim"), Json{{"display_name", " Kim Lee "}});
        rig.callState = Json{{"participants",
                              Json::array({Json{{"user_id", "user-zed"}, {"display_name", " Zed "},
                                                {"avatar_url", "https://a/zed.png"}},
                                           Json{{"user_id", "user-gone"}, {"display_name", "Gone"},
                                                {"left_at", "2024-05-01T09:00:00Z"}}})}};
        rig.guestList = {guest("r1", "Gia")};
        CallMediaPeer peer;
        peer.identity = QString::fromLatin1(c.identity);
        peer.name = c.tokenName;
        test::followTask(rig.parts->resolveRemoteIdentity(peer));
        ASSERT_EQ(rig.page->record().remotes.size(), 1) << c.label;
        const RemoteParticipantState& tile = rig.page->record().remotes[0];
        EXPECT_EQ(tile.displayName, QString::fromLatin1(c.name)) << c.label;
        EXPECT_EQ(tile.avatarUrl, c.avatar) << c.label;
        EXPECT_EQ(tile.userId, userIdOfIdentity(peer.identity)) << c.label;
    }
}

TEST(CallPageParticipants, OneGuestReadServesThePresentTilesAndALaterGuestReadsAgain)
{
    ParticipantsRig rig;
    rig.open(ChatRoomType::meeting);
    rig.guestList = {guest("r1", "Gia")};
    CallMediaPeer first;
    first.identity = QStringLiteral("guest:r1");
    test::followTask(rig.parts->resolveRemoteIdentity(first));
    test::followTask(rig.parts->resolveRemoteIdentity(first));
    EXPECT_EQ(rig.guestReads, 1);
    rig.guestList.append(guest("r2", "Gus"));
    CallMediaPeer later;
    later.identity = QStringLiteral("guest:r2");
    test::followTask(rig.parts->resolveRemoteIdentity(later));
    EXPECT_EQ(rig.guestReads, 2);
    ASSERT_EQ(rig.page->record().remotes.size(), 2);
    EXPECT_EQ(rig.page->record().remotes[1].displayName, QStringLiteral("Gus"));
}

TEST(CallPageParticipants, SomeoneRungWhoShowsUpInTheRosterStopsShowingAsRung)
{
    ParticipantsRig rig;
    rig.open(ChatRoomType::group);
    rig.ring = []() -> QCoro::Task<std::optional<CallRingOutcome>> { co_return CallRingOutcome{}; };
    test::followTask(rig.parts->ringPerson(person("user-ana", "Ana")));
    ASSERT_EQ(rig.parts->ringingPeople().size(), 1);
    rig.parts->applyRosterSnapshot(rows({"user-ana"}), rig.clock.now());
    EXPECT_TRUE(rig.parts->ringingPeople().isEmpty());
    ASSERT_EQ(rig.page->record().seeds.size(), 1);
    EXPECT_EQ(rig.page->record().seeds[0].userId, QStringLiteral("user-ana"));
}

TEST(CallPageParticipants, ThisUsersNameComesFromTheUserCacheElseTheSignedInName)
{
    ParticipantsRig named;
    named.open(ChatRoomType::group);
    named.users.insert(QString::fromLatin1(kSelf), Json{{"display_name", " Mira K "}, {"avatar_url", "https://a/me"}});
    test::followTask(named.parts->fetchLocalUserProfile());
    EXPECT_EQ(named.page->record().localName, QStringLiteral("Mira K"));
    EXPECT_EQ(named.page->record().localAvatarUrl, QStringLiteral("https://a/me"));

    ParticipantsRig blank;
    blank.open(ChatRoomType::group);
    blank.users.insert(QString::fromLatin1(kSelf), Json{{"display_name", "  "}});
    test::followTask(blank.parts->fetchLocalUserProfile());
    EXPECT_EQ(blank.page->record().localName, blank.page->signedInName());
    EXPECT_FALSE(blank.page->record().localAvatarUrl);
}

TEST(CallPageParticipants, TheCallsRoomGivesItsTitleWhenTheCallMovedOrTheRoomIsProvisional)
{
    ParticipantsRig moved;
    moved.open(ChatRoomType::direct, {person("user-jo", "Jo")});
    moved.roomRows.insert(QStringLiteral("room-2"), Json{{"type", "group"}, {"name", "Ops"}, {"team_id", "t1"}});
    test::followTask(moved.parts->resolveCallRoom(QStringLiteral("room-2")));
    EXPECT_EQ(moved.page->record().callRoomTitle, QStringLiteral("Ops"));
    EXPECT_EQ(moved.parts->callTeamId(), QStringLiteral("t1"));
    EXPECT_FALSE(moved.parts->isDirectCall()); // moved into a group
    test::followTask(moved.parts->resolveCallRoom(QStringLiteral("room-2")));
    EXPECT_EQ(moved.roomLookups, 1); // resolved once per id

    ParticipantsRig provisional;
    provisional.open(ChatRoomType::group, {person("user-jo", "Jo")}, QStringLiteral("call_chat_9"));
    provisional.roomRows.insert(QStringLiteral("call_chat_9"), Json{{"type", "group"}, {"name", "Design"}});
    test::followTask(provisional.parts->resolveCallRoom(QStringLiteral("call_chat_9")));
    EXPECT_EQ(provisional.page->record().callRoomTitle, QStringLiteral("Design"));

    // A room made up for a ring that named no session is asked of nobody.
    ParticipantsRig unnamed;
    unnamed.open(ChatRoomType::direct, {person("user-jo", "Jo")}, QStringLiteral("call_chat_"));
    test::followTask(unnamed.parts->resolveCallRoom(QStringLiteral("call_chat_")));
    EXPECT_EQ(unnamed.roomLookups, 0);

    // An answered ring opens its room as a direct room named after the caller; the room says otherwise.
    ParticipantsRig answered;
    answered.open(ChatRoomType::direct, {person("user-jo", "Jo")}, QStringLiteral("room-general"));
    answered.roomRows.insert(QStringLiteral("room-general"), Json{{"type", "group"}, {"name", "General"}});
    test::followTask(answered.parts->resolveCallRoom(QStringLiteral("room-general")));
    EXPECT_EQ(answered.page->callName(), QStringLiteral("General"));
    EXPECT_FALSE(answered.parts->isDirectCall());

    ParticipantsRig untitled;
    untitled.open(ChatRoomType::direct, {person("user-jo", "Jo")}, QStringLiteral("room-x"));
    untitled.roomRows.insert(QStringLiteral("room-x"), Json{{"type", "group"}});
    test::followTask(untitled.parts->resolveCallRoom(QStringLiteral("room-x")));
    EXPECT_EQ(untitled.page->callName(), QStringLiteral("Group Call"));

    ParticipantsRig direct;
    direct.open(ChatRoomType::direct, {person("user-jo", "Jo")}, QStringLiteral("room-dm"));
    direct.roomRows.insert(QStringLiteral("room-dm"), Json{{"type", "direct"}, {"name", "Jo"}});
    test::followTask(direct.parts->resolveCallRoom(QStringLiteral("room-dm")));
    EXPECT_FALSE(direct.page->record().callRoomTitle);
    EXPECT_TRUE(direct.parts->isDirectCall());

    ParticipantsRig failing;
    failing.open(ChatRoomType::group);
    failing.roomLookupFails = true;
    test::followTask(failing.parts->resolveCallRoom(QStringLiteral("room-1")));
    EXPECT_FALSE(failing.page->record().callRoomTitle);
    EXPECT_FALSE(failing.parts->callTeamId());
}

} // namespace page_participants_test
} // namespace tolvik
