// The live speakers holder over the window's live transcript: a rename makes the transcript read
// itself again, and the rename settles once a line of that voice carries the new name.
#include "providers/calls/call_speaker_rename.h"
#include "providers/meetings/call_speakers_providers.h"
#include "providers/meetings/live_transcript.h"
#include "providers/state/state_container.h"
#include "support/fixtures/task_outcome.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <deque>
#include <memory>

namespace tolvik {

namespace {

struct LiveSpeakersWire
{
    std::deque<Completer<std::optional<CallTranscript>>> reads;
    QStringList readSessions;
    QStringList renamedVoices;

    LiveTranscriptReader reader()
    {
        return [this](QString sessionId, bool, std::optional<int>) {
            readSessions.append(sessionId);
            reads.emplace_back();
            return reads.back().task();
        };
    }
    std::shared_ptr<const CallSpeakerRenameSender> sender()
    {
        return std::make_shared<const CallSpeakerRenameSender>(
            [this](QString, CallBackendClient::SpeakerRename rename) -> QCoro::Task<std::optional<LearnedTranscriptWord>> {
                renamedVoices.append(rename.voice.value_or(QString()));
                co_return std::nullopt;
            });
    }
    void answer(QStringList lines, QList<std::optional<QString>> voices)
    {
        ASSERT_FALSE(reads.empty());
        Completer<std::optional<CallTranscript>> next = reads.front();
        reads.pop_front();
        next.complete(CallTranscript{std::nullopt, std::move(lines), std::move(voices), true});
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST(LiveSpeakersWiring, ARenameRereadsTheLiveTranscriptAndSettlesWhenItsLineShowsTheName)
{
    LiveSpeakersWire wire;
    StateContainer root;
    StateContainer state(
        root,
        {liveTranscriptProvider.overrideWith([&wire](StateContainer&, const QString& sessionId) {
             return std::make_unique<LiveTranscriptNotifier>(sessionId, wire.reader());
         }),
         callSpeakerRenameSenderProvider.overrideWith([&wire](StateContainer&) {
             return std::make_unique<CallSpeakerRenameSenderHolder>(wire.sender());
         }),
         liveSpeakersProvider.inScope()});
    LiveTranscriptNotifier& transcript = state.read(liveTranscriptProvider(QStringLiteral("pk1")));
    CallSpeakersNotifier& speakers = state.read(liveSpeakersProvider(QStringLiteral("pk1")));

    auto first = test::followTask(transcript.refreshTranscript());
    wire.answer({QStringLiteral("[0:01] Speaker A: hello")}, {QStringLiteral("v1")});
    ASSERT_TRUE(first->done);
    EXPECT_EQ(wire.readSessions, QStringList{QStringLiteral("pk1")});

    test::waitForTask(speakers.rename(QStringLiteral("v1"), QStringLiteral("Ana"), std::nullopt));
    EXPECT_EQ(wire.renamedVoices, QStringList{QStringLiteral("v1")});
    ASSERT_TRUE(test::pumpUntil([&] { return wire.reads.size() == 1; })) << "the rename reads the transcript again";
    EXPECT_TRUE(speakers.state().renames.contains(QStringLiteral("v1")));

    wire.answer({QStringLiteral("[0:01] Ana: hello")}, {QStringLiteral("v1")});
    EXPECT_FALSE(speakers.state().renames.contains(QStringLiteral("v1"))) << "the line now carries the name";
}

} // namespace tolvik
