#include "providers/calls/call_page/call_page_parts.h"

#include "core/calls/call_handoff_rules.h"
#include "models/calls/call_deltas.h"
#include "providers/calls/call_page/call_page_state.h"
#include "services/calls/call_session_registry.h"
#include "services/calls/call_state_sync.h"

#include "support/fakes/fake_clock.h"
#include "support/fixtures/task_outcome.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace page_parts_test {

constexpr const char* kSelf = "user-me";

struct PartsRig
{
    test::FakeClock clock;
    CallSessionRegistry registry{clock};
    CallStateSyncService callState;
    CallSignalListener callSignals;
    QStringList sent;
    CallTeardownCoordinator coordinator{CallTeardownCoordinator::Options{clock, clock, {}, {}, {}, [] {}}};
    std::unique_ptr<CallPageState> page;
    std::unique_ptr<CallPageParts> parts;

    void open(bool outgoing)
    {
        CallPageArgs args;
        args.callId = QStringLiteral("call_abc");
        args.chatRoom.id = QStringLiteral("room-1");
        args.chatRoom.type = ChatRoomType::group;
        ChatParticipant me;
        me.id = QString::fromLatin1(kSelf);
        ChatParticipant jo;
        jo.id = QStringLiteral("user-jo");
        jo.name = QStringLiteral("Jo");
        args.participants = {me, jo};
        args.isOutgoingCall = outgoing;
        CallPageDeps d{clock, clock, registry};
        d.userId = QString::fromLatin1(kSelf);
        page = std::make_unique<CallPageState>(args, std::move(d));
        page->start();
        CallPagePartsDeps p{CallPageTeardownDeps{clock, clock, registry, &coordinator},
                            CallPageRingDeps{clock, clock, QString::fromLatin1(kSelf)},
                            CallPageParticipantsDeps{clock, clock, registry, QString::fromLatin1(kSelf)}, &callState,
                            &callSignals};
        p.teardown.leaveCall = [this](QString id) -> QCoro::Task<void> {
            sent.append("leave:" + id);
            co_return;
        };
        parts = std::make_unique<CallPageParts>(*page, std::move(p));
        parts->start();
    }
};

TEST(CallPageParts, TheAccountsSignalsOfThisCallReachTheOutgoingRing)
{
    PartsRig rig;
    rig.open(true);
    Q_EMIT rig.callState.ringingDeltas(CallRingingDelta{QStringLiteral("abc")});
    EXPECT_TRUE(rig.page->record().calleeAlerting);
    Q_EMIT rig.callState.holdDeltas(CallHoldDelta{QStringLiteral("abc"), QStringLiteral("user-jo"), true, 1});
    EXPECT_TRUE(rig.page->record().heldUserIds.contains(QStringLiteral("user-jo")));
    Q_EMIT rig.callSignals.callSignals(CallSignal{CallSignalKind::decline, QStringLiteral("call_abc")});
    EXPECT_FALSE(rig.page->record().outcome);
    Q_EMIT rig.callSignals.callSignals(CallSignal{CallSignalKind::busy, QStringLiteral("call_abc")});
    ASSERT_TRUE(rig.page->record().outcome);
    EXPECT_EQ(rig.page->record().outcome->type, CallOutcomeType::busy);

    // After the end nothing more arrives.
    rig.parts->dispose();
    Q_EMIT rig.callState.holdDeltas(CallHoldDelta{QStringLiteral("abc"), QStringLiteral("user-jo"), false, 2});
    EXPECT_TRUE(rig.page->record().heldUserIds.contains(QStringLiteral("user-jo")));
}

TEST(CallPageParts, AnIncomingPageIgnoresRingSignalsAndItsPartsLeaveThroughTheOneLeave)
{
    PartsRig rig;
    rig.open(false);
    Q_EMIT rig.callState.declinedDeltas(CallDeclinedDelta{QStringLiteral("abc")});
    EXPECT_FALSE(rig.page->record().outcome);
    rig.page->update([](CallPageRecord& r) { r.everConnected = true; });
    rig.parts->participants().scheduleAllRemotesLeftDismiss();
    rig.clock.advanceMs(CallPageParticipants::kAllLeftMs);
    EXPECT_EQ(rig.sent, QStringList{"leave:abc"});
    EXPECT_TRUE(rig.page->record().ended);
}

TEST(CallPageParts, DisposingReleasesTheCallsEntriesUnlessTheCallIsMinimised)
{
    for (const bool minimized : {false, true}) {
        PartsRig rig;
        rig.open(false);
        rig.registry.setMuteState(QStringLiteral("call_abc"), true);
        rig.page->setMinimized(minimized);
        rig.parts->dispose();
        EXPECT_EQ(rig.registry.getMuteState(QStringLiteral("call_abc")), minimized) << minimized;
    }

    // A call another page owns now is that page's to release.
    struct Owner final : CallResources
    {
        void releaseNow() override {}
        QCoro::Task<void> releaseMedia() override { co_return; }
        QCoro::Task<void> runFollowUp() override { co_return; }
    };
    PartsRig rig;
    rig.open(false);
    rig.coordinator.track(QStringLiteral("abc"), std::make_shared<Owner>());
    rig.registry.setMuteState(QStringLiteral("call_abc"), true);
    rig.parts->dispose();
    EXPECT_TRUE(rig.registry.getMuteState(QStringLiteral("call_abc")));

    // This page's own ownership is dropped at its end.
    PartsRig owner;
    owner.open(false);
    owner.parts->teardown().track();
    ASSERT_TRUE(owner.coordinator.isTracked(QStringLiteral("abc")));
    owner.parts->dispose();
    EXPECT_FALSE(owner.coordinator.isTracked(QStringLiteral("abc")));
}

} // namespace page_parts_test
} // namespace tolvik
