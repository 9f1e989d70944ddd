#include "screens/meetings/live_transcript_panel.h"

#include "providers/calls/call_speaker_rename.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/meetings/call_speakers_providers.h"
#include "providers/meetings/live_transcript.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "support/pump_until.h"
#include "utils/json/json.h"
#include "widgets/common/keyed_list.h"
#include "widgets/meetings/live_transcript_view.h"
#include "widgets/meetings/speaker_pill.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatMessage liveTranscriptCall()
{
    ChatMessage row;
    row.id = QStringLiteral("call-1");
    row.roomId = QStringLiteral("r1");
    row.senderId = QStringLiteral("u-host");
    row.messageType = MessageType::call;
    row.metadata = Json{{"call_source", "device"}, {"kind", "meeting"}, {"meeting_status", "started"},
                        {"session_pk", "pk1"}};
    return row;
}

// A window whose viewer is "u-me", a member or an outside guest of room r1, over a live
// transcript that answers at once.
struct LiveTranscriptPanelRig
{
    explicit LiveTranscriptPanelRig(const char* membership)
    {
        ChatParticipant me;
        me.id = QStringLiteral("u-me");
        me.name = QStringLiteral("Mia");
        me.membershipClass = QString::fromLatin1(membership);
        const QList<ChatParticipant> roster{me};
        state = std::make_unique<StateContainer>(
            root,
            std::vector<ProviderOverride>{
                chatViewerIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("u-me"))),
                chatParticipantsByRoomProvider.overrideWith([roster](StateContainer& c, const QString&) {
                    return ComputedNotifier<QList<ChatParticipant>>::create(c, [roster](Watch&) { return roster; });
                }),
                liveTranscriptProvider.overrideWith([this](StateContainer&, const QString& sessionId) {
                    return std::make_unique<LiveTranscriptNotifier>(
                        sessionId, [this](QString session, bool, std::optional<int>)
                                       -> QCoro::Task<std::optional<CallTranscript>> {
                            reads << session;
                            co_return CallTranscript{std::nullopt,
                                                     {QStringLiteral("[00:00:01] Speaker A: hello"),
                                                      QStringLiteral("[00:00:04] Room: welcome")},
                                                     {QStringLiteral("v1"), std::nullopt},
                                                     true};
                        });
                }),
                callSpeakerRenameSenderProvider.overrideWith([](StateContainer&) {
                    return std::make_unique<CallSpeakerRenameSenderHolder>(nullptr);
                }),
                liveSpeakersProvider.inScope(),
                isCallCaptionsAvailableProvider.overrideWithValue(true),
            });
    }

    StateContainer root;
    std::unique_ptr<StateContainer> state;
    QStringList reads;
};

TEST(LiveTranscriptPanelTest, AMemberFollowsTheLinesWithPillsOnVoicedLines)
{
    LiveTranscriptPanelRig rig("member");
    LiveTranscriptPanel panel(*rig.state, LiveTranscriptEntry{QStringLiteral("r1"), liveTranscriptCall(), std::nullopt},
                              {}, {});
    panel.resize(420, 500);
    panel.show();
    ASSERT_TRUE(panel.followsTranscript());
    ASSERT_NE(panel.view(), nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return panel.view()->list()->count() == 2; }, 3000));
    EXPECT_EQ(rig.reads, QStringList{QStringLiteral("pk1")});
    EXPECT_EQ(panel.objectName(), QStringLiteral("live_transcript_call-1"));
    EXPECT_NE(panel.findChild<SpeakerPill*>(QStringLiteral("speaker-pill-v1")), nullptr);
    EXPECT_EQ(panel.view()->copyText(), QStringLiteral("Speaker A  00:00:01\nhello\n\nRoom  00:00:04\nwelcome"));
}

TEST(LiveTranscriptPanelTest, ARoomGuestGetsNoTranscript)
{
    LiveTranscriptPanelRig rig("external");
    LiveTranscriptPanel panel(*rig.state, LiveTranscriptEntry{QStringLiteral("r1"), liveTranscriptCall(), std::nullopt},
                              {}, {});
    panel.show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(panel.followsTranscript());
    EXPECT_EQ(panel.view(), nullptr);
    EXPECT_EQ(panel.findChild<LiveTranscriptView*>(), nullptr);
    EXPECT_TRUE(rig.reads.isEmpty());
    EXPECT_NE(panel.findChild<QWidget*>(QStringLiteral("transcript-close")), nullptr);
}

} // namespace
} // namespace tolvik
