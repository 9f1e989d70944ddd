#include "providers/calls/call_page/call_page_chat_ports.h"
#include "providers/calls/call_page/call_page_ports.h"

#include "providers/calls/call_page/call_page_parts.h"
#include "providers/calls/call_page/call_page_ring.h"
#include "providers/calls/call_page/call_page_state.h"
#include "services/media/audio_recording_service.h"
#include "services/session/process_context.h"

#include "store.h"

#include "support/fixtures/chat_holder_fixture.h"
#include "support/fakes/fake_audio_recorder.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {
namespace call_voice_message_test {

// Ada's call to Bob went unanswered; the outcome view offers her a voice message, recorded with the
// process's microphone and sent through her window's chat state to the stand-in.
class CallVoiceMessageTest : public ChatHolderFixture
{
protected:
    CallVoiceMessageTest() : ChatHolderFixture({.holderInScope = true}) {}

    void SetUp() override
    {
        signedInHolder();
        auto mic = std::make_unique<test::FakeAudioRecorder>();
        microphone = mic.get();
        recorder = std::make_unique<AudioRecordingService>(std::move(mic), folder.path());
        process->recorder = recorder.get();
    }
    void TearDown() override
    {
        page.reset();
        process->recorder = nullptr;
    }

    void openUnanswered(bool withChat = true)
    {
        CallPageArgs args;
        args.callId = QStringLiteral("call_voice_1");
        args.chatRoom = chatHolderRoom(roomId);
        ChatParticipant me;
        me.id = ada.userId;
        ChatParticipant callee;
        callee.id = bob.userId;
        callee.name = QStringLiteral("Bob");
        args.participants = {me, callee};
        args.isOutgoingCall = true;
        CallPageWindowPorts window;
        window.closeSurface = [this] { ++surfaceClosed; };
        window.snackBar = [this](const QString& message, qint64) { snacks.append(message); };
        if (withChat)
            addChatWindowPorts(window, *scope);
        page = std::make_unique<CallPageState>(args, accountCallPageDeps(*adaSession, args, CallPageHostPorts{}, window));
        page->start();
        page->settleOutcome(CallOutcomeType::noAnswer);
        ASSERT_EQ(page->phase(), CallPagePhase::outcome);
    }

    QList<Json> audioRows()
    {
        QList<Json> rows;
        for (const Json& row : backend->roomMessages(roomId)) {
            if (row.value("message_type", std::string()) == "audio")
                rows.append(row);
        }
        return rows;
    }

    QTemporaryDir folder;
    test::FakeAudioRecorder* microphone = nullptr;
    std::unique_ptr<AudioRecordingService> recorder;
    std::unique_ptr<CallPageState> page;
    int surfaceClosed = 0;
    QStringList snacks;
};

// "Record voice message", then "Stop & send": the recording is uploaded, sent as an audio message
// into the call's room, and the page closes.
TEST_F(CallVoiceMessageTest, ARecordedMessageIsSentIntoTheRoomAndThePageCloses)
{
    openUnanswered();
    CallPageRing& ring = page->parts().ring();
    ASSERT_TRUE(ring.canRecordVoiceMessage());

    test::waitForTask(ring.recordVoiceMessage());
    EXPECT_TRUE(page->record().recordingVoiceMessage);
    EXPECT_EQ(recorder->state(), RecordingState::recording);

    test::waitForTask(ring.recordVoiceMessage());
    EXPECT_FALSE(page->record().recordingVoiceMessage);
    ASSERT_TRUE(test::pumpUntil([&] { return audioRows().size() == 1; }, 5000)) << snacks.join(u'\n').toStdString();
    const Json row = audioRows().first();
    EXPECT_EQ(row.value("content", std::string()), "🎙️ Audio message");
    EXPECT_FALSE(row.value("file_url", std::string()).empty());
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join(u'\n').toStdString();
    EXPECT_TRUE(test::pumpUntil([&] { return surfaceClosed > 0; }, 3000));
}

// A stop that produced no file sends nothing and leaves the page on the outcome view.
TEST_F(CallVoiceMessageTest, AStopWithoutAFileKeepsTheOutcomeView)
{
    openUnanswered();
    CallPageRing& ring = page->parts().ring();
    test::waitForTask(ring.recordVoiceMessage());
    ASSERT_TRUE(page->record().recordingVoiceMessage);
    microphone->stopAnswers = false;
    test::waitForTask(ring.recordVoiceMessage());
    test::drainEvents();
    EXPECT_FALSE(page->record().recordingVoiceMessage);
    EXPECT_EQ(page->phase(), CallPagePhase::outcome);
    EXPECT_EQ(surfaceClosed, 0);
    EXPECT_TRUE(audioRows().isEmpty());
}

// A recording whose upload is refused is told to the user; the call closes all the same.
TEST_F(CallVoiceMessageTest, AFailedUploadIsToldAndNothingIsSent)
{
    devbackend::ScriptedAnswer refused = devbackend::ScriptedAnswer::json(500, Json{{"error", "storage down"}});
    refused.times = 10;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/rooms/") + roomId + QStringLiteral("/uploads"), refused);
    openUnanswered();
    CallPageRing& ring = page->parts().ring();
    test::waitForTask(ring.recordVoiceMessage());
    test::waitForTask(ring.recordVoiceMessage());
    EXPECT_TRUE(test::pumpUntil([&] { return surfaceClosed > 0; }, 3000));
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Couldn't send your voice message.")});
    EXPECT_TRUE(audioRows().isEmpty());
}

// A window that cannot send offers no recording: a message recorded there would be lost.
TEST_F(CallVoiceMessageTest, NoVoiceMessageWhereItCouldNotBeSent)
{
    openUnanswered(false);
    EXPECT_FALSE(page->parts().ring().canRecordVoiceMessage());
}

} // namespace call_voice_message_test
} // namespace tolvik
