#include "providers/voice/voice_live_notifier.h"

#include "support/fakes/fake_clock.h"

#include <gtest/gtest.h>

namespace tolvik::test {
namespace {

TEST(VoiceLiveState, ClientStatesMapByPosition)
{
    const QList<std::pair<VoiceClientState, VoiceConnState>> cases = {
        {VoiceClientState::idle, VoiceConnState::idle},
        {VoiceClientState::connecting, VoiceConnState::connecting},
        {VoiceClientState::connected, VoiceConnState::listening},
        {VoiceClientState::speaking, VoiceConnState::speaking},
        {VoiceClientState::failed, VoiceConnState::error},
        {VoiceClientState::closed, VoiceConnState::error},
    };
    for (const auto& [client, conn] : cases)
        EXPECT_EQ(voiceConnStateFor(client), conn) << int(client);
}

TEST(VoiceLiveNotifier, TheElapsedTimeRunsWhileListeningAndStopReturnsToIdleKeepingTheTurns)
{
    FakeClock clock;
    VoiceLiveNotifier voice(clock, clock);
    EXPECT_EQ(voice.state(), VoiceLiveState{});

    voice.onClientState(VoiceClientState::connecting);
    EXPECT_EQ(voice.state().connState, VoiceConnState::connecting);
    clock.advanceMs(3000);
    EXPECT_EQ(voice.state().elapsedSec, 0) << "no ticker before listening";

    voice.onClientState(VoiceClientState::connected);
    voice.onFrame({VoiceFrameType::transcript, QStringLiteral("assistant"), QStringLiteral("brain"), QStringLiteral("Hi")});
    clock.advanceMs(2500);
    EXPECT_EQ(voice.state().connState, VoiceConnState::listening);
    EXPECT_EQ(voice.state().elapsedSec, 2);
    // Speaking keeps the one ticker running from the same start.
    voice.onClientState(VoiceClientState::speaking);
    clock.advanceMs(1000);
    EXPECT_EQ(voice.state().elapsedSec, 3);
    ASSERT_EQ(voice.state().turns.size(), 1);

    voice.stop();
    EXPECT_EQ(voice.state().connState, VoiceConnState::idle);
    EXPECT_EQ(voice.state().elapsedSec, 0);
    EXPECT_FALSE(voice.state().userHasSpoken);
    EXPECT_EQ(voice.state().turns, (QList<VoiceTurn>{{QStringLiteral("assistant"), QStringLiteral("Hi")}}));
    clock.advanceMs(5000);
    EXPECT_EQ(voice.state().elapsedSec, 0) << "the ticker is gone";
    EXPECT_EQ(clock.pendingTimers(), 0) << "no ticker is left";
}

} // namespace
} // namespace tolvik::test
