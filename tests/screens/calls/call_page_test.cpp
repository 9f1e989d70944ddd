#include "screens/calls/call_page.h"

#include "providers/calls/call_page/call_page_chat.h"
#include "providers/calls/call_page/call_page_live.h"
#include "widgets/calls/call_live_views.h"
#include "screens/calls/call_people_panel.h"
#include "widgets/calls/dock/call_dock.h"
#include "widgets/common/layer_controller.h"
#include "widgets/calls/call_side_panel.h"

#include "providers/calls/call_page/call_page_parts.h"
#include "providers/calls/call_page/call_page_state.h"
#include "widgets/calls/join_request_row.h"
#include "screens/calls/call_overlay_wrapper.h"
#include "services/calls/call_session_registry.h"
#include "providers/calls/minimized_call_bubble_manager.h"
#include "widgets/calls/pill/call_pill_bar.h"
#include "utils/async/completer.h"
#include "widgets/calls/call_card_layout.h"
#include "widgets/calls/call_controls.h"
#include "widgets/calls/pill/minimized_call_bubble.h"
#include "widgets/calls/pill/movable_call_pill.h"
#include "widgets/calls/call_page_view.h"
#include "widgets/chat/composer/message_composer.h"
#include "widgets/ui/controls/app_button.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

namespace tolvik {
namespace {

ChatParticipant callPagePerson(const char* id, const char* name)
{
    ChatParticipant person;
    person.id = QString::fromLatin1(id);
    person.name = QString::fromLatin1(name);
    return person;
}

RemoteParticipantState callPageRemote(const char* identity, const char* name)
{
    RemoteParticipantState remote;
    remote.identity = QString::fromLatin1(identity);
    remote.userId = QString::fromLatin1(identity);
    remote.displayName = QString::fromLatin1(name);
    return remote;
}

// Pages over a fake clock whose media joins wait until told, or fail with `joinFailure`.
struct CallPageRig
{
    test::FakeClock clock;
    CallSessionRegistry registry{clock};
    Completer<CallMediaJoinResult> joinPending;
    std::optional<QString> joinFailure;
    int joins = 0;
    int surfaceClosed = 0;
    std::function<void()> onClose;

    CallPageDeps deps()
    {
        CallPageDeps d{clock, clock, registry};
        d.userId = QStringLiteral("user-me");
        d.email = QStringLiteral("mira@example.com");
        d.joinMedia = [this](QString) -> QCoro::Task<CallMediaJoinResult> {
            ++joins;
            if (joinFailure) {
                CallMediaJoinResult failed;
                failed.failure = *joinFailure;
                failed.dialogMessage = *joinFailure;
                return [](CallMediaJoinResult r) -> QCoro::Task<CallMediaJoinResult> { co_return r; }(failed);
            }
            return joinPending.task();
        };
        d.closeSurface = [this] {
            ++surfaceClosed;
            if (onClose)
                onClose();
        };
        return d;
    }

    CallPageArgs args(bool answered, bool outgoing = false, QList<ChatParticipant> people = {})
    {
        CallPageArgs a;
        a.callId = outgoing ? QString() : QStringLiteral("call_abc");
        a.chatRoom.id = QStringLiteral("room-1");
        a.chatRoom.name = QStringLiteral("Design review");
        a.participants = people.isEmpty() ? QList<ChatParticipant>{callPagePerson("user-me", "Mira"),
                                                                    callPagePerson("user-jo", "Jo")}
                                          : people;
        if (answered)
            a.media = CallMediaCredentials{};
        a.isOutgoingCall = outgoing;
        return a;
    }

    std::unique_ptr<CallPageState> state(CallPageArgs a) { return std::make_unique<CallPageState>(a, deps()); }
};

TEST(CallPageShown, EachPhaseDrawsItsBodyAndLines)
{
    CallPageRig rig;
    struct Case
    {
        const char* name;
        bool answered;
        bool outgoing;
        std::function<void(CallPageRecord&)> change;
        CallPageBody body;
        const char* headline;
        int tiles;
    };
    const Case cases[] = {
        {"pre-join", false, false, {}, CallPageBody::preJoin, "", 0},
        {"connecting to the callee", false, true, {}, CallPageBody::ringing, "Connecting...", 0},
        {"ringing the callee", false, true, [](CallPageRecord& r) { r.calleeAlerting = true; }, CallPageBody::ringing,
         "Ringing Jo...", 0},
        {"alone", true, false, {}, CallPageBody::waiting, "Waiting for others to join...", 0},
        {"three in the call", true, false,
         [](CallPageRecord& r) {
             r.remotes = {callPageRemote("user-jo", "Jo"), callPageRemote("user-ana", "Ana")};
         },
         CallPageBody::inCall, "", 3},
        {"no answer", false, true, [](CallPageRecord& r) { r.outcome = CallOutcome{}; }, CallPageBody::outcome,
         "No answer", 0},
        {"ended over everything", true, false,
         [](CallPageRecord& r) {
             r.ended = true;
             r.outcome = CallOutcome{};
             r.remotes = {callPageRemote("user-jo", "Jo")};
         },
         CallPageBody::black, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallPageState state(rig.args(c.answered, c.outgoing), rig.deps());
        state.start(); // the first frame: no media set-up yet
        if (c.change)
            state.update(c.change);
        const CallPageShown shown = callPageShown(state);
        EXPECT_EQ(shown.body, c.body);
        EXPECT_EQ(shown.headline, QString::fromLatin1(c.headline));
        EXPECT_EQ(shown.layout.tiles.size(), c.tiles);
        if (c.body != CallPageBody::black)
            EXPECT_EQ(shown.title, QStringLiteral("Design review"));
        if (c.body == CallPageBody::waiting)
            EXPECT_EQ(shown.portraitName, QStringLiteral("Design review")) << "waits under the call's name, not this user's";
        state.dispose();
    }
}

TEST(CallPageShown, TilesPutThisUserFirstAndTheClockShowsOnlyOnceTheCallBegan)
{
    CallPageRig rig;
    CallPageState state(rig.args(true), rig.deps());
    state.update([](CallPageRecord& r) {
        r.remotes = {callPageRemote("user-jo", "Jo"), callPageRemote("user-ana", "Ana")};
        r.muted = true;
    });
    CallPageShown shown = callPageShown(state);
    ASSERT_EQ(shown.layout.tiles.size(), 3);
    EXPECT_TRUE(shown.layout.tiles.first().card.person.isLocal);
    EXPECT_TRUE(shown.layout.tiles.first().card.person.muted);
    EXPECT_EQ(shown.layout.tiles.at(1).card.person.name, QStringLiteral("Jo"));
    EXPECT_TRUE(shown.clock.isEmpty());

    state.start();
    state.beginCall();
    rig.clock.advanceMs((75 * 60 + 3) * 1000);
    shown = callPageShown(state);
    EXPECT_EQ(shown.clock, QStringLiteral("75:03"));
    state.dispose();
}

TEST(CallPage, TheDockAndStartButtonDriveTheStateAndAFailedJoinShowsItsNotice)
{
    CallPageRig rig;
    rig.joinFailure = QStringLiteral("The call lost its connection. Please join again.");
    CallPage page(rig.state(rig.args(false)), rig.clock);
    page.resize(900, 640);
    page.state().start();
    // Pre-join for the first frame, then the media set-up fails back into it with its notice.
    EXPECT_EQ(page.view()->shown().body, CallPageBody::preJoin);
    rig.clock.advanceMs(0);
    ASSERT_TRUE(test::pumpUntil([&] { return page.view()->shown().notice.has_value(); }));
    EXPECT_EQ(rig.joins, 1);
    EXPECT_EQ(page.view()->shown().body, CallPageBody::preJoin);
    EXPECT_EQ(page.view()->shown().status, *rig.joinFailure);
    EXPECT_TRUE(page.view()->shown().canStartCall);
    EXPECT_EQ(page.view()->shown().notice->first, QStringLiteral("Connection Issue"));
    Q_EMIT page.view()->noticeButton()->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return !page.view()->shown().notice; }));

    rig.joinFailure.reset();
    Q_EMIT page.view()->startButton()->tapped();
    EXPECT_EQ(rig.joins, 2);
    rig.clock.advanceMs(0);
    ASSERT_TRUE(test::pumpUntil([&] { return page.view()->shown().body == CallPageBody::waiting; }));
    EXPECT_EQ(page.view()->shown().status, QStringLiteral("Joining call..."));

    // The media controls wait for the engine: a mute while joining changes nothing.
    Q_EMIT page.view()->muteButton()->tapped();
    rig.clock.advanceMs(0);
    EXPECT_FALSE(page.state().record().muted);
    EXPECT_FALSE(page.view()->shown().muted);

    Q_EMIT page.view()->leaveButton()->tapped();
    EXPECT_EQ(rig.surfaceClosed, 1);
    rig.clock.advanceMs(0);
    ASSERT_TRUE(test::pumpUntil([&] { return page.view()->shown().body == CallPageBody::black; }));
}

// What the page's parts were asked, when the window gives them a recorder, a new call and knocks.
struct CallPartsRig
{
    CallPageRig& page;
    QList<CallAgainRequest> started;
    QList<CallVoiceMessage> sent;
    int beeps = 0;
    bool expectsKnocks = true;
    QList<PendingJoinRequest> admitted;
    Completer<void> admitAnswer;
    QList<PendingJoinRequest> knocks;
    QList<std::pair<QString, QStringList>> invited;
    QStringList failedAddresses;
    QList<std::pair<QString, std::optional<QString>>> searched;

    CallPageDeps deps()
    {
        CallPageDeps d = page.deps();
        d.makeParts = [this, close = d.closeSurface](CallPageState& owner) {
            CallPagePartsDeps parts{CallPageTeardownDeps{page.clock, page.clock, page.registry},
                                    CallPageRingDeps{page.clock, page.clock, QStringLiteral("user-me")},
                                    CallPageParticipantsDeps{page.clock, page.clock, page.registry,
                                                             QStringLiteral("user-me")}};
            parts.teardown.endOverlayCall = close;
            parts.ring.endOverlayCall = close;
            parts.ring.startCall = [this](const CallAgainRequest& request) { started.append(request); };
            parts.ring.recorder.requestPermission = []() -> QCoro::Task<bool> { co_return true; };
            parts.ring.recorder.start = []() -> QCoro::Task<bool> { co_return true; };
            parts.ring.recorder.stop = []() -> QCoro::Task<std::optional<QString>> {
                co_return QStringLiteral("/tmp/voice/for-jo.m4a");
            };
            parts.ring.sendVoiceMessage = [this](CallVoiceMessage message) -> QCoro::Task<void> {
                sent.append(message);
                co_return;
            };
            parts.participants.expectsKnocks = [this] { return expectsKnocks; };
            parts.participants.playNotificationBeep = [this] { ++beeps; };
            parts.participants.admit = [this](PendingJoinRequest request) -> QCoro::Task<void> {
                admitted.append(request);
                co_await admitAnswer.task();
            };
            parts.participants.knocks = [this] { return knocks; };
            parts.participants.inviteEmails = [this](QString callId,
                                                     QStringList emails) -> QCoro::Task<CreateCallInvitesResult> {
                invited.append({callId, emails});
                CreateCallInvitesResult result;
                for (const QString& address : emails) {
                    if (failedAddresses.contains(address))
                        result.failed.append(address);
                }
                co_return result;
            };
            parts.participants.searchPeople = [this](QString query,
                                                     std::optional<QString> team) -> QCoro::Task<QList<ChatParticipant>> {
                searched.append({query, team});
                ChatParticipant ada;
                ada.id = QStringLiteral("user-ada");
                ada.name = QStringLiteral("Ada Lovelace");
                co_return QList<ChatParticipant>{ada};
            };
            return std::make_unique<CallPageParts>(owner, std::move(parts));
        };
        return d;
    }

    // An outgoing direct call to Jo that nobody answered.
    CallPageArgs unanswered()
    {
        CallPageArgs a = page.args(false);
        a.chatRoom.type = ChatRoomType::direct;
        a.isOutgoingCall = true;
        return a;
    }
};

TEST(CallPage, AnUnansweredCallOffersCallAgainAndAVoiceMessageThatIsSentOnStop)
{
    CallPageRig rig;
    CallPartsRig parts{rig};
    {
        CallPage page(std::make_unique<CallPageState>(parts.unanswered(), parts.deps()), rig.clock);
        page.resize(900, 640);
        page.show();
        page.state().start();
        page.state().settleOutcome(CallOutcomeType::noAnswer);
        rig.clock.advanceMs(0);
        ASSERT_EQ(page.view()->shown().body, CallPageBody::outcome);
        EXPECT_TRUE(page.view()->callAgainButton()->isVisible());
        ASSERT_TRUE(page.view()->voiceMessageButton()->isVisible());
        EXPECT_EQ(page.view()->voiceMessageButton()->label(), QStringLiteral("Record voice message"));

        Q_EMIT page.view()->voiceMessageButton()->tapped();
        rig.clock.advanceMs(0);
        ASSERT_TRUE(test::pumpUntil([&] { return page.view()->shown().recordingVoiceMessage; }));
        EXPECT_EQ(page.view()->voiceMessageButton()->label(), QStringLiteral("Stop & send"));
        EXPECT_FALSE(page.view()->callAgainButton()->isVisible());

        Q_EMIT page.view()->voiceMessageButton()->tapped();
        rig.clock.advanceMs(0);
        ASSERT_TRUE(test::pumpUntil([&] { return !parts.sent.isEmpty(); }));
        EXPECT_EQ(parts.sent.first().roomId, QStringLiteral("room-1"));
        EXPECT_EQ(parts.sent.first().filePath, QStringLiteral("/tmp/voice/for-jo.m4a"));
        EXPECT_EQ(parts.sent.first().fileName, QStringLiteral("for-jo.m4a"));
        // Sent, the page leaves the outcome view.
        ASSERT_TRUE(test::pumpUntil([&] { return rig.surfaceClosed > 0; }));
        EXPECT_TRUE(page.state().record().ended);
        EXPECT_TRUE(parts.started.isEmpty());
    }
    {
        CallPage page(std::make_unique<CallPageState>(parts.unanswered(), parts.deps()), rig.clock);
        page.resize(900, 640);
        page.show();
        page.state().start();
        page.state().settleOutcome(CallOutcomeType::declined);
        rig.clock.advanceMs(0);
        Q_EMIT page.view()->callAgainButton()->tapped();
        // A new outgoing call to the same people in the same room.
        ASSERT_EQ(parts.started.size(), 1);
        EXPECT_EQ(parts.started.first().chatRoom.id, QStringLiteral("room-1"));
        EXPECT_EQ(parts.started.first().participants.size(), 2);
        EXPECT_EQ(parts.started.first().callType, CallType::voice);
    }
}

TEST(CallPage, AKnockShowsItsRowWithOneBeepOnlyWhenTheCallExpectsKnocks)
{
    CallPageRig rig;
    CallPartsRig parts{rig};
    CallPage page(std::make_unique<CallPageState>(rig.args(true), parts.deps()), rig.clock);
    page.resize(900, 640);
    page.show();
    page.state().start();
    PendingJoinRequest knock;
    knock.id = QStringLiteral("req-1");
    knock.userId = QStringLiteral("user-guest");
    knock.userName = QStringLiteral("Guest Gale");

    parts.expectsKnocks = false;
    page.state().parts().participants().announceKnock(knock);
    EXPECT_EQ(page.view()->knockRow(), nullptr);
    EXPECT_EQ(parts.beeps, 0);

    parts.expectsKnocks = true;
    page.state().parts().participants().announceKnock(knock);
    auto* row = dynamic_cast<JoinRequestRow*>(page.view()->knockRow());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(parts.beeps, 1);
    EXPECT_TRUE(row->isVisible());

    // Admit answers this knock; the row goes once the answer is in.
    Q_EMIT row->admitButton()->tapped();
    ASSERT_EQ(parts.admitted.size(), 1);
    EXPECT_EQ(parts.admitted.first().id, QStringLiteral("req-1"));
    EXPECT_NE(page.view()->knockRow(), nullptr);
    parts.admitAnswer.complete();
    ASSERT_TRUE(test::pumpUntil([&] { return page.view()->knockRow() == nullptr; }));

    // Unanswered, the row goes with its toast's time.
    page.state().parts().participants().announceKnock(knock);
    ASSERT_NE(page.view()->knockRow(), nullptr);
    rig.clock.advanceMs(30000);
    EXPECT_EQ(page.view()->knockRow(), nullptr);
}

TEST(CallPage, ThePeoplePanelShowsTheCallsKnocksAndInvitesAndSearchesForItsCall)
{
    CallPageRig rig;
    CallPartsRig parts{rig};
    PendingJoinRequest knock;
    knock.id = QStringLiteral("req-1");
    knock.userId = QStringLiteral("user-guest");
    knock.userName = QStringLiteral("Guest Gale");
    parts.knocks = {knock};
    parts.failedAddresses = {QStringLiteral("bad@example.com")};
    CallPageArgs args = rig.args(true);
    args.chatRoom.teamId = QStringLiteral("team-1");
    CallPage page(std::make_unique<CallPageState>(args, parts.deps()), rig.clock);
    page.resize(1000, 640);
    page.show();
    page.state().start();
    page.state().update([](CallPageRecord& r) {
        r.joined = true;
        r.sessionId = QStringLiteral("call_abc");
    });
    page.state().toggleCallPeople();
    rig.clock.advanceMs(0);
    ASSERT_NE(page.sidePanel(), nullptr);
    auto* people = qobject_cast<CallPeoplePanel*>(page.sidePanel()->content());
    ASSERT_NE(people, nullptr);
    ASSERT_EQ(people->knockRows().size(), 1);
    EXPECT_TRUE(people->captions().contains(QStringLiteral("Waiting to join - 1")));

    // A knock that went leaves the panel on the next change.
    parts.knocks.clear();
    page.state().update([](CallPageRecord&) {});
    rig.clock.advanceMs(0);
    EXPECT_TRUE(people->knockRows().isEmpty());

    // Invites name the call's canonical id; a refused address keeps the text.
    people->setQuery(QStringLiteral("bad@example.com"));
    test::waitForTask(people->inviteEmail(QStringLiteral("bad@example.com")));
    ASSERT_EQ(parts.invited.size(), 1);
    EXPECT_EQ(parts.invited.first().first, QStringLiteral("abc"));
    EXPECT_EQ(parts.invited.first().second, QStringList{QStringLiteral("bad@example.com")});
    EXPECT_EQ(people->query(), QStringLiteral("bad@example.com"));
    test::waitForTask(people->inviteEmail(QStringLiteral("ok@example.com")));
    EXPECT_EQ(people->query(), QString());

    // The search runs in the call's workspace, one function across page changes.
    const auto search = people->inputs().search;
    ASSERT_NE(search, nullptr);
    page.state().update([](CallPageRecord&) {});
    rig.clock.advanceMs(0);
    EXPECT_EQ(people->inputs().search, search);
    const QList<ChatParticipant> found = test::waitForTask((*search)(QStringLiteral("ada")));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().id, QStringLiteral("user-ada"));
    ASSERT_FALSE(parts.searched.isEmpty());
    EXPECT_EQ(parts.searched.last().first, QStringLiteral("ada"));
    EXPECT_EQ(parts.searched.last().second, std::optional<QString>(QStringLiteral("team-1")));
}

// The window's side of the chat beside a call: answers pushed by the test, known rooms, the
// narrow flag and what was opened below the call.
struct CallChatRig
{
    CallPageRig& rig;
    std::function<void(const CallChat&)> sink;
    CallChatKey watched;
    int stops = 0;
    QSet<QString> known;
    bool narrow = false;
    int minimized = 0;
    QStringList openedBeneath;
    QStringList panels;

    void attach(CallPage& page)
    {
        CallPageChatDeps deps{rig.clock};
        deps.watch = [this](const CallChatKey& key, std::function<void(const CallChat&)> tell) {
            watched = key;
            sink = std::move(tell);
            return std::function<void()>([this] { ++stops; });
        };
        deps.roomKnown = [this](const QString& id) { return known.contains(id); };
        deps.agentName = [](const QString& senderId, const QString& title) {
            return senderId == QStringLiteral("agent-1") ? QStringLiteral("Ada's helper") : title;
        };
        deps.narrow = [this] { return narrow; };
        deps.minimize = [this] { ++minimized; };
        deps.openRoomBeneath = [this](const QString& id) { openedBeneath << id; };
        page.setChat(std::move(deps), [this](const QString& id) {
            panels << id;
            auto* content = new QWidget;
            content->setObjectName(QStringLiteral("call-chat-") + id);
            return content;
        });
    }

    // An answer of the call's chat with a reply written `msFromNow` from now (none: no reply).
    void answer(std::optional<qint64> msFromNow, qint64 unread = 0, const char* sender = "Jo",
                const char* senderId = nullptr, const char* roomId = "room-1")
    {
        CallChat chat;
        chat.listed = true;
        chat.unread = unread;
        if (msFromNow) {
            CallChatReply reply;
            reply.at = rig.clock.now().plusMillis(*msFromNow);
            reply.id = QStringLiteral("m-") + QString::number(rig.clock.now().millis());
            reply.roomId = QString::fromLatin1(roomId);
            reply.sender = QString::fromUtf8(sender);
            if (senderId)
                reply.senderId = QString::fromLatin1(senderId);
            reply.text = QStringLiteral("See the notes");
            chat.reply = reply;
        }
        ASSERT_TRUE(sink);
        sink(chat);
    }
};

QStringList layerToastTitles(const CallPage& page)
{
    QStringList titles;
    for (const LayerToast& toast : page.layers().toasts())
        titles << toast.title.value_or(QString());
    return titles;
}

TEST(CallPageChat, OnlyALaterReplyIsToldAndOnlyWhileTheJoinedCallIsOnScreenWithItsChatClosed)
{
    CallPageRig rig;
    CallChatRig chat{rig};
    chat.known = {QStringLiteral("room-1")};
    CallPage page(std::make_unique<CallPageState>(rig.args(true), rig.deps()), rig.clock);
    page.resize(1000, 640);
    page.show();
    chat.attach(page);
    page.state().start();
    rig.clock.advanceMs(0);
    EXPECT_EQ(chat.watched.roomId, QStringLiteral("room-1"));
    // Not joined yet: no chat toggle, and what comes is not told.
    EXPECT_EQ(page.view()->dock()->control(DockControlId::chat), nullptr);
    chat.answer(-60000);
    rig.clock.advanceMs(1000);
    chat.answer(0);
    EXPECT_TRUE(layerToastTitles(page).isEmpty());

    page.state().update([](CallPageRecord& r) { r.joined = true; });
    rig.clock.advanceMs(1000);
    ASSERT_NE(page.view()->dock()->control(DockControlId::chat), nullptr);
    chat.answer(0, 1);
    ASSERT_EQ(layerToastTitles(page), QStringList{QStringLiteral("Jo")});
    const LayerToast told = page.layers().toasts().first();
    EXPECT_EQ(told.id, QStringLiteral("call-reply:room-1"));
    EXPECT_EQ(told.description, std::optional<QString>(QStringLiteral("See the notes")));
    EXPECT_EQ(told.durationMs, 8000);
    ASSERT_TRUE(told.action.has_value());
    EXPECT_EQ(told.action->label, QStringLiteral("Open"));
    page.layers().dismissToast(told.id);

    // Held back while the chat is open and while minimised, but counted on the dock's toggle.
    struct Hidden
    {
        const char* name;
        std::function<void(CallPageRecord&)> hide;
    };
    const Hidden hidden[] = {
        {"chat open", [](CallPageRecord& r) { r.chatOpen = true; }},
        {"minimised", [](CallPageRecord& r) { r.minimized = true; }},
    };
    qint64 unread = 1;
    for (const Hidden& h : hidden) {
        SCOPED_TRACE(h.name);
        page.state().update(h.hide);
        rig.clock.advanceMs(1000);
        chat.answer(0, ++unread);
        EXPECT_TRUE(layerToastTitles(page).isEmpty());
        page.state().update([](CallPageRecord& r) {
            r.chatOpen = false;
            r.minimized = false;
        });
        rig.clock.advanceMs(0);
    }
    EXPECT_EQ(page.chatBeside()->chat().unread, unread);

    // A reply without a sender is Wendo's; an agent's takes the name this viewer sees.
    rig.clock.advanceMs(1000);
    chat.answer(0, unread, "  ");
    EXPECT_EQ(layerToastTitles(page), QStringList{QStringLiteral("Wendo")});
    page.layers().dismissToast(QStringLiteral("call-reply:room-1"));
    rig.clock.advanceMs(1000);
    chat.answer(0, unread, "Helper", "agent-1");
    EXPECT_EQ(layerToastTitles(page), QStringList{QStringLiteral("Ada's helper")});

    // The toggle goes while the chat state does not know the call's room.
    chat.known.clear();
    page.state().update([](CallPageRecord&) {});
    rig.clock.advanceMs(0);
    EXPECT_EQ(page.view()->dock()->control(DockControlId::chat), nullptr);
}

TEST(CallPageChat, OpenOnAWideWindowShowsTheRepliesRoomBesideTheCallAndOnANarrowOneMinimisesAndOpensIt)
{
    for (const bool narrow : {false, true}) {
        SCOPED_TRACE(narrow ? "narrow" : "wide");
        CallPageRig rig;
        CallChatRig chat{rig};
        chat.known = {QStringLiteral("room-1"), QStringLiteral("room-thread")};
        chat.narrow = narrow;
        CallPage page(std::make_unique<CallPageState>(rig.args(true), rig.deps()), rig.clock);
        page.resize(1000, 640);
        page.show();
        chat.attach(page);
        page.state().start();
        page.state().update([](CallPageRecord& r) {
            r.joined = true;
            r.peopleOpen = true;
        });
        rig.clock.advanceMs(0);
        chat.answer(-1000);
        rig.clock.advanceMs(1000);
        chat.answer(0, 1, "Jo", nullptr, "room-thread");
        ASSERT_EQ(page.layers().toasts().size(), 1);
        const LayerToast told = page.layers().toasts().first();
        told.action->onPressed();
        rig.clock.advanceMs(0);
        EXPECT_TRUE(page.layers().toasts().isEmpty());
        if (narrow) {
            EXPECT_EQ(chat.minimized, 1);
            EXPECT_EQ(chat.openedBeneath, QStringList{QStringLiteral("room-thread")});
            EXPECT_FALSE(page.state().record().chatOpen);
        } else {
            EXPECT_EQ(chat.minimized, 0);
            EXPECT_TRUE(page.state().record().chatOpen);
            EXPECT_FALSE(page.state().record().peopleOpen);
            ASSERT_NE(page.sidePanel(), nullptr);
            EXPECT_EQ(chat.panels, QStringList{QStringLiteral("room-thread")});
            // A room the chat state does not know falls back to the call's room.
            chat.known.remove(QStringLiteral("room-thread"));
            page.state().update([](CallPageRecord&) {});
            rig.clock.advanceMs(0);
            EXPECT_EQ(chat.panels.last(), QStringLiteral("room-1"));
        }
    }
}

TEST(CallPageLive, ALivekitSnapshotShowsTheChipsAndCaptionsAndAnyOtherHidesThemAndIsToldNotPresent)
{
    CallPageRig rig;
    CallPage page(std::make_unique<CallPageState>(rig.args(true), rig.deps()), rig.clock);
    page.resize(1000, 640);
    page.show();
    page.state().start();
    page.state().update([](CallPageRecord& r) { r.joined = true; });
    CallLiveState live;
    live.listening = LiveListeningState{};
    QList<CallCaption> lines;
    for (int i = 0; i < 2; ++i) {
        CallCaption line;
        line.id = QStringLiteral("seq:%1").arg(i);
        line.text = QStringLiteral("line %1").arg(i);
        line.speaker = QStringLiteral("Jo");
        lines.append(line);
    }
    live.captions = CallCaptions::of(lines);
    QList<std::pair<bool, bool>> presence;
    QList<bool> listeningAsked;
    CallPageLiveDeps deps;
    deps.setPresence = [&presence](const QString&, bool present, bool visible) { presence.append({present, visible}); };
    deps.captionsAvailable = [] { return true; };
    deps.captionsShown = [] { return true; };
    deps.liveState = [&live](const QString&) -> std::optional<CallLiveState> { return live; };
    deps.setListening = [&listeningAsked](const QString&, bool listening) { listeningAsked.append(listening); };
    page.setLive(std::move(deps));
    rig.clock.advanceMs(0);
    auto* chips = page.view()->findChild<CallLiveChips*>();
    auto* strip = page.view()->findChild<CallCaptionsStrip*>();
    ASSERT_NE(chips, nullptr);
    ASSERT_NE(strip, nullptr);
    EXPECT_FALSE(chips->isVisible()) << "not live before a snapshot says so";

    Q_EMIT page.state().sessionSnapshotTaken(Json{{"source", "livekit"}});
    rig.clock.advanceMs(0);
    EXPECT_TRUE(chips->isVisible());
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->shownTexts().size(), 2);
    ASSERT_FALSE(presence.isEmpty());
    EXPECT_EQ(presence.last(), std::make_pair(true, true));
    // The chip's pause asks for listening off.
    Q_EMIT chips->listeningToggleRequested(false);
    EXPECT_EQ(listeningAsked, QList<bool>{false});

    // Listening off: no chips and no strip.
    live.listening.off = true;
    page.live()->notifyLiveChanged();
    EXPECT_FALSE(chips->isVisible());
    EXPECT_FALSE(strip->isVisible());
    live.listening.off = false;

    Q_EMIT page.state().sessionSnapshotTaken(Json{{"source", "daily"}});
    rig.clock.advanceMs(0);
    EXPECT_FALSE(chips->isVisible());
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(presence.last(), std::make_pair(false, true));
}

// The transcript panel is empty until the session's row key arrives, then holds that session's
// transcript for the call's room; it closes the people panel and its close button closes it.
TEST(CallPageLive, TheTranscriptPanelWaitsForTheSessionAndClosesThroughItsToggle)
{
    CallPageRig rig;
    CallPage page(std::make_unique<CallPageState>(rig.args(true), rig.deps()), rig.clock);
    page.resize(1000, 640);
    page.show();
    page.state().start();
    page.state().update([](CallPageRecord& r) {
        r.joined = true;
        r.callChatRoomId = QStringLiteral("room-1");
    });
    QList<std::pair<QString, std::optional<QString>>> built;
    page.setTranscriptPanel([&built](const QString& sessionPk, const std::optional<QString>& roomId) -> QWidget* {
        built.append({sessionPk, roomId});
        auto* lines = new QWidget;
        lines->setObjectName(QStringLiteral("transcript-lines-") + sessionPk);
        return lines;
    });
    page.state().toggleCallPeople();
    rig.clock.advanceMs(0);
    page.state().toggleCallTranscript();
    rig.clock.advanceMs(0);
    ASSERT_NE(page.sidePanel(), nullptr);
    EXPECT_EQ(page.sidePanel()->title(), QStringLiteral("Transcript"));
    EXPECT_FALSE(page.state().record().peopleOpen);
    EXPECT_TRUE(built.isEmpty()) << "no session row yet";

    page.state().update([](CallPageRecord& r) { r.sessionPk = QStringLiteral("pk-7"); });
    rig.clock.advanceMs(0);
    ASSERT_NE(page.sidePanel(), nullptr);
    ASSERT_EQ(built.size(), 1);
    EXPECT_EQ(built.first(), (std::pair<QString, std::optional<QString>>{QStringLiteral("pk-7"), QStringLiteral("room-1")}));
    EXPECT_NE(page.sidePanel()->findChild<QWidget*>(QStringLiteral("transcript-lines-pk-7")), nullptr);
    // Another change of the page keeps the panel as it is.
    page.state().update([](CallPageRecord&) {});
    rig.clock.advanceMs(0);
    EXPECT_EQ(built.size(), 1);

    Q_EMIT page.sidePanel()->closeRequested();
    rig.clock.advanceMs(0);
    EXPECT_FALSE(page.state().record().transcriptOpen);
    EXPECT_EQ(page.sidePanel(), nullptr);
}

TEST(CallPage, AToastShowsForItsDurationOnly)
{
    CallPageRig rig;
    CallPage page(rig.state(rig.args(true)), rig.clock);
    page.state().start();
    page.state().showCallToast(QStringLiteral("Your connection is weak. Audio may cut out."));
    EXPECT_EQ(page.view()->shown().toast, QStringLiteral("Your connection is weak. Audio may cut out."));
    rig.clock.advanceMs(3999);
    EXPECT_FALSE(page.view()->shown().toast.isEmpty());
    rig.clock.advanceMs(1);
    EXPECT_TRUE(page.view()->shown().toast.isEmpty());
}

// Runs the deletions the surface left for later.
bool deletedLater(const QPointer<CallPage>& page)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return page.isNull();
}

// The minimised call's bubble as shown now; none while no pill is up.
bool pillShown(CallOverlayWrapper* wrapper)
{
    return wrapper->pill() && wrapper->pill()->isVisible() && wrapper->bubble();
}

QString pillDuration(CallOverlayWrapper* wrapper)
{
    return wrapper->bubble() ? wrapper->bubble()->inputs().callDuration : QString();
}

// A window's call surface over a plain content widget, with pages from the rig.
struct SurfaceRig
{
    CallPageRig pages;
    int made = 0;
    int resets = 0;
    CallOverlayWrapper* wrapper = nullptr;
    QWidget window;

    explicit SurfaceRig(QWidget* content = nullptr)
    {
        CallOverlayPorts ports;
        ports.resetCallScreenFlag = [this] { ++resets; };
        auto factory = [this](const CallStart& call, CallOverlayController& controller) -> CallPage* {
            ++made;
            CallPageArgs args = pages.args(!call.mediaCredentials.empty(), call.isOutgoingCall, call.participants);
            args.callId = call.sessionId;
            CallPageDeps deps = pages.deps();
            QPointer<CallOverlayController> surface(&controller);
            deps.closeSurface = [surface] {
                if (surface)
                    surface->endCall();
            };
            return new CallPage(std::make_unique<CallPageState>(args, std::move(deps)), pages.clock);
        };
        wrapper = new CallOverlayWrapper(content ? content : new QWidget, std::move(ports), factory, &window);
        window.resize(1000, 700);
        wrapper->resize(1000, 700);
        window.show();
    }

    static CallStart call(const char* sessionId)
    {
        CallStart start;
        start.room.id = QStringLiteral("room-1");
        start.room.name = QStringLiteral("Design review");
        start.sessionId = QString::fromLatin1(sessionId);
        start.mediaCredentials = Json{{"url", "wss://media.test"}};
        return start;
    }
};

TEST(CallOverlayWrapper, MinimisingKeepsTheOnePageAliveAndRestoringShowsItAgain)
{
    SurfaceRig rig;
    CallOverlayController& controller = rig.wrapper->controller();
    EXPECT_EQ(rig.wrapper->page(), nullptr);
    controller.show(SurfaceRig::call("call_abc"));
    CallPage* page = rig.wrapper->page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(rig.made, 1);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->geometry(), rig.wrapper->rect());
    EXPECT_FALSE(pillShown(rig.wrapper));
    const std::optional<Instant> began = rig.pages.clock.now();
    page->state().update([](CallPageRecord& r) { r.joined = true; });
    page->state().beginCall();

    Q_EMIT page->view()->minimizeButton()->tapped();
    EXPECT_EQ(controller.state(), CallOverlayState::minimized);
    EXPECT_EQ(rig.wrapper->page(), page);
    EXPECT_FALSE(page->isVisible());
    EXPECT_TRUE(page->state().record().minimized);
    ASSERT_TRUE(pillShown(rig.wrapper));
    EXPECT_EQ(rig.wrapper->bubble()->inputs().chatName, QStringLiteral("Design review"));
    EXPECT_EQ(rig.wrapper->liveMeetingSlot(), nullptr);

    // The page runs on offstage: the pill follows its clock while it stands in for it.
    rig.pages.clock.advanceMs(2000);
    rig.pages.clock.advanceMs(0);
    ASSERT_TRUE(test::pumpUntil([&] { return pillDuration(rig.wrapper) == QStringLiteral("00:02"); }));

    Q_EMIT rig.wrapper->bubble()->expandButton()->tapped();
    EXPECT_EQ(controller.state(), CallOverlayState::fullScreen);
    EXPECT_EQ(rig.wrapper->page(), page);
    EXPECT_EQ(rig.made, 1);
    EXPECT_TRUE(page->isVisible());
    EXPECT_FALSE(page->state().record().minimized);
    EXPECT_EQ(page->state().record().callStartedAt, began);
    EXPECT_EQ(page->state().record().durationText, QStringLiteral("00:02"));
    EXPECT_EQ(rig.wrapper->pill(), nullptr);
}

TEST(CallOverlayWrapper, AnotherCallReplacesThePageAndEndingDropsIt)
{
    SurfaceRig rig;
    CallOverlayController& controller = rig.wrapper->controller();
    controller.show(SurfaceRig::call("call_abc"));
    QPointer<CallPage> first = rig.wrapper->page();
    controller.minimize();
    controller.show(SurfaceRig::call("call_def"));
    QPointer<CallPage> second = rig.wrapper->page();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second.data(), first.data());
    EXPECT_EQ(rig.made, 2);
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(deletedLater(first));

    // Leaving from the pill ends the call, closes the surface and drops page and pill in one pass.
    second->state().update([](CallPageRecord& r) { r.joined = true; });
    Q_EMIT second->view()->minimizeButton()->tapped();
    ASSERT_TRUE(pillShown(rig.wrapper));
    int rebuilds = 0;
    bool bothGone = false;
    QObject::connect(&controller, &CallOverlayController::changed, rig.wrapper, [&] {
        ++rebuilds;
        bothGone = rig.wrapper->page() == nullptr && rig.wrapper->pill() == nullptr;
    });
    Q_EMIT rig.wrapper->bubble()->endButton()->tapped();
    EXPECT_EQ(controller.state(), CallOverlayState::none);
    EXPECT_EQ(rig.resets, 1);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_TRUE(bothGone);
    EXPECT_NE(rig.wrapper->liveMeetingSlot(), nullptr);
    EXPECT_EQ(rig.wrapper->liveMeetingSlot()->size(), QSize(0, 0));
    EXPECT_TRUE(deletedLater(second));
}

TEST(CallOverlayWrapper, DroppingTheCallDeletesThePageAtOnce)
{
    SurfaceRig rig;
    rig.wrapper->controller().show(SurfaceRig::call("call_abc"));
    QPointer<CallPage> page = rig.wrapper->page();
    ASSERT_NE(page, nullptr);
    rig.wrapper->dropCall();
    EXPECT_TRUE(page.isNull());
    EXPECT_EQ(rig.wrapper->controller().state(), CallOverlayState::none);
    EXPECT_EQ(rig.wrapper->page(), nullptr);
}

TEST(CallOverlayWrapper, AnEndedPageIsNotReusedForTheSameCall)
{
    SurfaceRig rig;
    CallOverlayController& controller = rig.wrapper->controller();
    controller.show(SurfaceRig::call("call_abc"));
    CallPage* page = rig.wrapper->page();
    ASSERT_NE(page, nullptr);
    page->state().leave();
    EXPECT_EQ(controller.state(), CallOverlayState::none);
    controller.show(SurfaceRig::call("call_abc"));
    EXPECT_EQ(rig.made, 2);
    ASSERT_NE(rig.wrapper->page(), nullptr);
    EXPECT_FALSE(rig.wrapper->page()->state().record().ended);
}

void pillMouse(QWidget* pill, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(at), pill->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(pill, &event);
}

TEST(CallOverlayWrapper, EscapeMinimisesAndThePillKeepsTheAnchorItWasDroppedOnForTheNextCall)
{
    SurfaceRig rig;
    CallOverlayController& controller = rig.wrapper->controller();
    controller.show(SurfaceRig::call("call_abc"));
    CallPage* page = rig.wrapper->page();
    ASSERT_NE(page, nullptr);
    page->state().update([](CallPageRecord& r) { r.joined = true; });
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_EQ(controller.state(), CallOverlayState::minimized);
    ASSERT_TRUE(pillShown(rig.wrapper));
    EXPECT_EQ(rig.wrapper->pill()->effectiveAnchor(), PillAnchor::bottomRight);
    EXPECT_FALSE(rig.wrapper->rememberedAnchor());

    // Dragged to the top-left corner and dropped there.
    MovableCallPill* pill = rig.wrapper->pill();
    pillMouse(pill, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
    pillMouse(pill, QEvent::MouseMove, QPoint(-900, -600), Qt::LeftButton);
    pillMouse(pill, QEvent::MouseButtonRelease, QPoint(-900, -600), Qt::NoButton);
    EXPECT_EQ(rig.wrapper->rememberedAnchor(), std::optional<PillAnchor>(PillAnchor::topLeft));
    EXPECT_EQ(pill->anchor(), std::optional<PillAnchor>(PillAnchor::topLeft));
    EXPECT_EQ(controller.state(), CallOverlayState::minimized);

    // Restored, ended, and another call minimised: its pill rests where the last one was left.
    controller.restore();
    EXPECT_EQ(rig.wrapper->page(), page);
    controller.endCall();
    controller.show(SurfaceRig::call("call_def"));
    controller.minimize();
    ASSERT_TRUE(pillShown(rig.wrapper));
    EXPECT_EQ(rig.wrapper->pill()->anchor(), std::optional<PillAnchor>(PillAnchor::topLeft));
}

// A chat screen's shape: the transcript above, the composer along the bottom.
QWidget* chatLikeContent()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    column->addWidget(new MessageComposer(ChatMediaServices{}, content));
    return content;
}

// The pill at rest never covers the composer's field or buttons: at the default anchor of a wide
// window, at the bottom anchors, in a small window, and after the composer grew.
TEST(CallOverlayWrapper, TheMinimisedPillKeepsClearOfTheComposer)
{
    struct Case
    {
        const char* name;
        QSize size;
        std::optional<PillAnchor> anchor;
    };
    const Case cases[] = {
        {"wide, default anchor", {1000, 700}, std::nullopt},
        {"wide, bottom left", {1000, 700}, PillAnchor::bottomLeft},
        {"wide, bottom centre", {1000, 700}, PillAnchor::bottomCenter},
        {"small window, bottom right", {560, 380}, PillAnchor::bottomRight},
        {"small window, default anchor", {560, 380}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceRig rig(chatLikeContent());
        rig.window.resize(c.size);
        rig.wrapper->resize(c.size);
        test::drainEvents();
        auto* composer = rig.wrapper->content()->findChild<MessageComposer*>();
        ASSERT_NE(composer, nullptr);
        CallOverlayController& controller = rig.wrapper->controller();
        controller.show(SurfaceRig::call("call_abc"));
        CallPage* page = rig.wrapper->page();
        ASSERT_NE(page, nullptr);
        page->state().update([](CallPageRecord& r) { r.joined = true; });
        Q_EMIT page->view()->minimizeButton()->tapped();
        ASSERT_TRUE(pillShown(rig.wrapper));
        MovableCallPill* pill = rig.wrapper->pill();
        if (c.anchor)
            pill->setAnchor(c.anchor);
        test::drainEvents();
        rig.pages.clock.advanceMs(MovableCallPill::kGlideMs + 50);
        test::drainEvents();

        const auto composerBox = [&] { return QRect(composer->mapTo(rig.wrapper, QPoint(0, 0)), composer->size()); };
        const auto covered = [&] {
            QStringList hits;
            if (pill->geometry().intersects(composerBox()))
                hits << QStringLiteral("the composer");
            if (pill->geometry().intersects(QRect(composer->field()->mapTo(rig.wrapper, QPoint(0, 0)), composer->field()->size())))
                hits << QStringLiteral("its field");
            return hits.join(QStringLiteral(", ")).toStdString();
        };
        ASSERT_FALSE(composerBox().isEmpty());
        EXPECT_EQ(covered(), "") << "pill " << pill->geometry().y() << "+" << pill->height() << ", composer at "
                                 << composerBox().y();
        EXPECT_TRUE(rig.wrapper->rect().contains(pill->geometry())) << "the pill stays inside the window";

        // The composer grows (a long draft): the pill moves out of its way again.
        composer->setMinimumHeight(composer->height() + 60);
        test::drainEvents();
        rig.pages.clock.advanceMs(MovableCallPill::kGlideMs + 50);
        test::drainEvents();
        EXPECT_EQ(covered(), "") << "after the composer grew";
    }
}

TEST(CallOverlayWrapper, WhileMinimisedTheContentTakesInputAndAStateWithoutACallShowsNeitherPageNorPill)
{
    SurfaceRig rig;
    CallOverlayController& controller = rig.wrapper->controller();
    controller.show(SurfaceRig::call("call_abc"));
    controller.minimize();
    CallPage* page = rig.wrapper->page();
    ASSERT_NE(page, nullptr);
    // The offstage page is hidden, so a press in the middle of the window reaches the content.
    EXPECT_TRUE(page->isHidden());
    const QPoint middle = rig.wrapper->rect().center();
    EXPECT_EQ(rig.wrapper->childAt(middle), rig.wrapper->content());

    controller.endCall();
    controller.minimize(); // minimised without a call
    EXPECT_EQ(controller.state(), CallOverlayState::none);
    EXPECT_EQ(rig.wrapper->page(), nullptr);
    EXPECT_EQ(rig.wrapper->pill(), nullptr);
    EXPECT_NE(rig.wrapper->liveMeetingSlot(), nullptr);
}

TEST(CallOverlayWrapper, TheBubbleTakesTheControllersInputsAndScalesInOnce)
{
    SurfaceRig rig;
    CallOverlayController& controller = rig.wrapper->controller();
    CallStart call = SurfaceRig::call("call_abc");
    call.video = true;
    controller.show(call);
    CallPage* page = rig.wrapper->page();
    ASSERT_NE(page, nullptr);
    page->state().update([](CallPageRecord& r) { r.joined = true; });
    Q_EMIT page->view()->minimizeButton()->tapped();
    MinimizedCallBubble* bubble = rig.wrapper->bubble();
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->inputs().callType, CallType::video);
    EXPECT_EQ(bubble->inputs().sessionId, QStringLiteral("call_abc"));
    EXPECT_TRUE(bubble->appearing());
    EXPECT_LT(bubble->scale(), 0.5);
    rig.pages.clock.advanceMs(100);
    // Ease-out: past half the size at half the time.
    EXPECT_GT(bubble->scale(), 0.5);
    EXPECT_LT(bubble->scale(), 1.0);
    rig.pages.clock.advanceMs(MinimizedCallBubble::kAppearMs);
    EXPECT_DOUBLE_EQ(bubble->scale(), 1.0);
    EXPECT_FALSE(bubble->appearing());

    // The page's mute reaches the bubble without a new appearance.
    page->state().update([](CallPageRecord& r) { r.muted = true; });
    rig.pages.clock.advanceMs(0);
    ASSERT_TRUE(test::pumpUntil([&] { return rig.wrapper->bubble() && rig.wrapper->bubble()->inputs().muted; }));
    EXPECT_EQ(rig.wrapper->bubble(), bubble);
    EXPECT_FALSE(bubble->appearing());
}

// A call that loses its media link while minimised says so in the pill at once, and no more once
// the link is back.
TEST(CallOverlayWrapper, ThePillSaysReconnectingWhileTheMediaGetsItsLinkBack)
{
    SurfaceRig rig;
    CallOverlayController& controller = rig.wrapper->controller();
    controller.show(SurfaceRig::call("call_abc"));
    CallPage* page = rig.wrapper->page();
    ASSERT_NE(page, nullptr);
    page->state().update([](CallPageRecord& r) { r.joined = true; });
    Q_EMIT page->view()->minimizeButton()->tapped();
    rig.pages.clock.advanceMs(MinimizedCallBubble::kAppearMs);
    const auto facts = [&rig] {
        MinimizedCallBubble* bubble = rig.wrapper->bubble();
        return bubble && bubble->bar() ? bubble->bar()->shownFacts() : QStringList();
    };
    const QStringList calm = facts();
    ASSERT_FALSE(calm.isEmpty());
    EXPECT_FALSE(calm.contains(QStringLiteral("Reconnecting...")));
    for (const bool reconnecting : {true, false}) {
        SCOPED_TRACE(reconnecting ? "reconnecting" : "back");
        page->state().update([reconnecting](CallPageRecord& r) {
            r.everConnected = true;
            r.reconnecting = reconnecting;
        });
        rig.pages.clock.advanceMs(0);
        ASSERT_TRUE(test::pumpUntil([&] { return facts().contains(QStringLiteral("Reconnecting...")) == reconnecting; }));
    }
    EXPECT_EQ(facts(), calm);
}

TEST(CallOverlayWrapper, ARestoredPageShowsTheCameraTheBubbleTurnedOn)
{
    SurfaceRig rig;
    CallOverlayController& controller = rig.wrapper->controller();
    controller.show(SurfaceRig::call("call_abc"));
    CallPage* page = rig.wrapper->page();
    ASSERT_NE(page, nullptr);
    page->state().update([](CallPageRecord& r) { r.joined = true; });
    Q_EMIT page->view()->minimizeButton()->tapped();
    ASSERT_EQ(rig.pages.registry.videoState(QStringLiteral("call_abc")), std::optional<bool>(true));
    // The bubble's camera goes through the registry, not the page.
    rig.pages.registry.setVideoState(QStringLiteral("call_abc"), false);
    Q_EMIT rig.wrapper->bubble()->tapped();
    EXPECT_EQ(rig.wrapper->page(), page);
    EXPECT_FALSE(page->state().record().videoOff);
}

TEST(CallOverlayWrapper, AnOutgoingCallWithNobodyToRingEndsTheOverlayAndLeavesWhatWasBelow)
{
    SurfaceRig rig;
    CallOverlayController& controller = rig.wrapper->controller();
    QWidget* content = rig.wrapper->content();
    ChatParticipant agent = callPagePerson("agent-1", "Helper");
    agent.actorKind = QStringLiteral("agent");
    CallStart call;
    call.room.id = QStringLiteral("room-1");
    call.room.name = QStringLiteral("Helper");
    call.isOutgoingCall = true;
    call.participants = {callPagePerson("user-me", "Mira"), agent};
    controller.show(call);
    QPointer<CallPage> page = rig.wrapper->page();
    ASSERT_NE(page, nullptr);
    rig.pages.clock.advanceMs(0);
    test::drainEvents();
    EXPECT_EQ(controller.state(), CallOverlayState::none);
    EXPECT_EQ(rig.pages.joins, 0);
    EXPECT_TRUE(deletedLater(page));
    // The content under the call is the one that was there, still shown over the whole window.
    EXPECT_EQ(rig.wrapper->content(), content);
    EXPECT_TRUE(content->isVisible());
    EXPECT_EQ(content->geometry(), rig.wrapper->rect());
}

// --- the minimised pill's refresh ---

TEST(CallOverlayWrapper, AJoinedCallMinimisedIsRefreshedByTheRegistryEverySecondUntilItEnds)
{
    SurfaceRig rig;
    CallOverlayController& controller = rig.wrapper->controller();
    CallSessionRegistry& registry = rig.pages.registry;
    controller.show(SurfaceRig::call("call_abc"));
    CallPage* page = rig.wrapper->page();
    ASSERT_NE(page, nullptr);
    registry.sessions().add(QStringLiteral("call_abc"));
    // Joined without the page's own clock running: every duration below comes from the registry.
    registry.setStartTime(QStringLiteral("call_abc"), rig.pages.clock.now().plusMillis(-61000));
    page->state().update([](CallPageRecord& r) {
        r.joined = true;
        r.muted = true;
        r.videoOff = false;
    });

    Q_EMIT page->view()->minimizeButton()->tapped();
    EXPECT_EQ(controller.state(), CallOverlayState::minimized);
    EXPECT_TRUE(registry.hasPillTicker(QStringLiteral("call_abc")));
    EXPECT_TRUE(registry.getMuteState(QStringLiteral("call_abc"))) << "kept for a page made again";
    EXPECT_TRUE(registry.isCameraOn(QStringLiteral("call_abc")));

    rig.pages.clock.advanceMs(1000);
    EXPECT_EQ(controller.pill().callDuration, QStringLiteral("01:02"));
    EXPECT_EQ(controller.pill().chatName, std::optional<QString>(QStringLiteral("Design review")));
    page->state().update([](CallPageRecord& r) { r.remotes = {callPageRemote("user-jo", "Jo")}; });
    rig.pages.clock.advanceMs(1000);
    EXPECT_EQ(controller.pill().callDuration, QStringLiteral("01:03"));
    EXPECT_EQ(controller.pill().participantCount, std::optional<int>(2));
    ASSERT_TRUE(test::pumpUntil([&] { return pillDuration(rig.wrapper) == QStringLiteral("01:03"); }));

    // Restored: the ticker runs on but leaves the overlay alone.
    Q_EMIT rig.wrapper->bubble()->expandButton()->tapped();
    ASSERT_EQ(controller.state(), CallOverlayState::fullScreen);
    rig.pages.clock.advanceMs(0);
    test::drainEvents();
    int told = 0;
    QObject::connect(&controller, &CallOverlayController::changed, [&] { ++told; });
    rig.pages.clock.advanceMs(3000);
    EXPECT_EQ(told, 0);

    // Minimised again: one fresh ticker; the call's end stops it at its next tick.
    Q_EMIT page->view()->minimizeButton()->tapped();
    rig.pages.clock.advanceMs(0);
    test::drainEvents();
    told = 0;
    rig.pages.clock.advanceMs(1000);
    EXPECT_EQ(told, 1) << "one ticker, not two";
    registry.sessions().remove(QStringLiteral("call_abc"));
    rig.pages.clock.advanceMs(1000);
    EXPECT_FALSE(registry.hasPillTicker(QStringLiteral("call_abc")));
    told = 0;
    rig.pages.clock.advanceMs(2000);
    EXPECT_EQ(told, 0);
}

TEST(CallOverlayWrapper, AnOutgoingCallMinimisedWhileRingingShowsRingingAndStartsNoRefresh)
{
    SurfaceRig rig;
    CallOverlayController& controller = rig.wrapper->controller();
    controller.show(SurfaceRig::call("call_out"));
    CallPage* page = rig.wrapper->page();
    ASSERT_NE(page, nullptr);
    rig.pages.registry.sessions().add(QStringLiteral("call_out"));
    page->state().update([](CallPageRecord& r) { r.outgoingRinging = true; });

    Q_EMIT page->view()->minimizeButton()->tapped();
    EXPECT_EQ(controller.state(), CallOverlayState::minimized);
    EXPECT_FALSE(rig.pages.registry.hasPillTicker(QStringLiteral("call_out")));
    EXPECT_EQ(controller.pill().callDuration, QStringLiteral("Ringing..."));
    // The page's own changes do not replace it while the ring runs.
    page->state().update([](CallPageRecord& r) { r.calleeAlerting = true; });
    rig.pages.clock.advanceMs(2000);
    test::drainEvents();
    EXPECT_EQ(controller.pill().callDuration, QStringLiteral("Ringing..."));
    EXPECT_EQ(pillDuration(rig.wrapper), QStringLiteral("Ringing..."));
}
TEST(CallOverlayWrapper, NothingMinimisesBeforeTheCallIsJoinedOrWhileARingHasNoId)
{
    struct Case
    {
        const char* name;
        const char* sessionId;
        bool ringing;
    };
    const Case cases[] = {{"an incoming call not joined yet", "call_abc", false},
                          {"a ring whose session is not created yet", "", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceRig rig;
        CallOverlayController& controller = rig.wrapper->controller();
        controller.show(SurfaceRig::call(c.sessionId));
        CallPage* page = rig.wrapper->page();
        ASSERT_NE(page, nullptr);
        const bool ringing = c.ringing;
        page->state().update([ringing](CallPageRecord& r) { r.outgoingRinging = ringing; });
        int told = 0;
        QObject::connect(&controller, &CallOverlayController::changed, [&] { ++told; });
        Q_EMIT page->view()->minimizeButton()->tapped();
        EXPECT_EQ(controller.state(), CallOverlayState::fullScreen);
        EXPECT_EQ(told, 0);
        EXPECT_FALSE(page->state().record().minimized);
        EXPECT_FALSE(rig.pages.registry.hasPillTicker(QString::fromLatin1(c.sessionId)));
        EXPECT_TRUE(page->isVisible());
    }
}

TEST(CallOverlayWrapper, ThePillRestoresOnceEvenWhenTappedAgainInsideTheRestore)
{
    SurfaceRig rig;
    CallOverlayController& controller = rig.wrapper->controller();
    controller.show(SurfaceRig::call("call_abc"));
    CallPage* page = rig.wrapper->page();
    ASSERT_NE(page, nullptr);
    page->state().update([](CallPageRecord& r) { r.joined = true; });
    Q_EMIT page->view()->minimizeButton()->tapped();
    ASSERT_EQ(controller.state(), CallOverlayState::minimized);
    // Without a pushed count the pill names the caller alone.
    ASSERT_NE(rig.wrapper->bubble(), nullptr);
    EXPECT_TRUE(rig.wrapper->bubble()->bar()->shownFacts().contains(QStringLiteral("1 participant")));

    // A listener of the restore minimises again and taps the pill inside it: that tap is ignored.
    bool nested = false;
    const auto connection = QObject::connect(&controller, &CallOverlayController::changed, [&] {
        if (nested || controller.state() != CallOverlayState::fullScreen)
            return;
        nested = true;
        controller.minimize();
        controller.pill().onTap();
    });
    Q_EMIT rig.wrapper->bubble()->tapped();
    QObject::disconnect(connection);
    EXPECT_TRUE(nested);
    EXPECT_EQ(controller.state(), CallOverlayState::minimized);

    // Outside a restore a click on the bar restores the same page.
    Q_EMIT rig.wrapper->bubble()->tapped();
    EXPECT_EQ(controller.state(), CallOverlayState::fullScreen);
    EXPECT_EQ(rig.wrapper->page(), page);
    EXPECT_EQ(rig.made, 1);
}

TEST(CallOverlayWrapper, EndingFromThePillLeavesThroughThePagesOneLeaveAsAHangUpFromTheBar)
{
    SurfaceRig rig;
    CallOverlayController& controller = rig.wrapper->controller();
    controller.show(SurfaceRig::call("call_abc"));
    QPointer<CallPage> page = rig.wrapper->page();
    ASSERT_NE(page, nullptr);
    page->state().update([](CallPageRecord& r) { r.joined = true; });
    Q_EMIT page->view()->minimizeButton()->tapped();
    ASSERT_NE(rig.wrapper->bubble(), nullptr);
    Q_EMIT rig.wrapper->bubble()->endButton()->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return controller.state() == CallOverlayState::none; }));
    EXPECT_EQ(rig.wrapper->pill(), nullptr);
}

TEST(CallOverlayWrapper, APeerEventRebuildsOnlyTheHostedCallsPill)
{
    SurfaceRig rig;
    CallOverlayController& controller = rig.wrapper->controller();
    controller.show(SurfaceRig::call("call_abc"));
    MinimizedCallBubbleManager bubbles(controller);
    int told = 0;
    QObject::connect(&controller, &CallOverlayController::changed, [&] { ++told; });
    bubbles.refreshRemotes(QStringLiteral("call_other"));
    bubbles.refreshRemotes(QString());
    EXPECT_EQ(told, 0);
    bubbles.refreshRemotes(QStringLiteral("ABC"));
    EXPECT_EQ(told, 1);
}

TEST(CallPageClock, MinutesRunPastTheHourOnThePageAndInThePill)
{
    const Instant start = Instant::fromMillis(1'700'000'000'000);
    EXPECT_EQ(formatCallClock(std::nullopt, start), QStringLiteral("00:00"));
    EXPECT_EQ(formatCallClock(start, start.plusMillis((75 * 60 + 3) * 1000)), QStringLiteral("75:03"));

    SurfaceRig rig;
    CallOverlayController& controller = rig.wrapper->controller();
    controller.show(SurfaceRig::call("call_abc"));
    CallPage* page = rig.wrapper->page();
    ASSERT_NE(page, nullptr);
    rig.pages.registry.sessions().add(QStringLiteral("call_abc"));
    rig.pages.registry.setStartTime(QStringLiteral("call_abc"), rig.pages.clock.now().plusMillis(-(75 * 60 + 2) * 1000));
    page->state().update([](CallPageRecord& r) { r.joined = true; });
    Q_EMIT page->view()->minimizeButton()->tapped();
    rig.pages.clock.advanceMs(1000);
    EXPECT_EQ(controller.pill().callDuration, QStringLiteral("75:03"));
}
// --- end of the minimised pill's refresh ---

} // namespace
} // namespace tolvik
