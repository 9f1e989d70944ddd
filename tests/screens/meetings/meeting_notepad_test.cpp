#include "screens/meetings/meeting_notepad.h"

#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/documents/open_documents.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/meetings/live_transcript.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "screens/meetings/live_transcript_panel.h"
#include "support/pump_until.h"
#include "utils/json/json.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_tabs.h"

#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// The room's cached messages as the test hands them over.
const Provider<ValueNotifier<MessageList>> notepadTestMessages{
    "notepadTestMessages", [](StateContainer&) { return std::make_unique<ValueNotifier<MessageList>>(); }};

ChatMessage notepadCall(Json extra = Json::object())
{
    ChatMessage row;
    row.id = QStringLiteral("call-1");
    row.roomId = QStringLiteral("r1");
    row.senderId = QStringLiteral("u-host");
    row.messageType = MessageType::call;
    Json metadata{{"call_source", "device"}, {"kind", "meeting"}, {"meeting_status", "started"},
                  {"session_pk", "pk1"}, {"title", "Planning"}, {"notes_document_id", "doc-notes"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        metadata[it.key()] = it.value();
    row.metadata = metadata;
    return row;
}

// A window whose viewer is a member or an outside guest of room r1; documents are not found.
struct NotepadRig
{
    explicit NotepadRig(const char* membership)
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
                roomMessagesProvider.overrideWith([](StateContainer& c, const QString&) {
                    return ComputedNotifier<MessageList>::create(c, [](Watch& w) { return w.watch(notepadTestMessages); });
                }),
                liveTranscriptProvider.overrideWith([](StateContainer&, const QString& sessionId) {
                    return std::make_unique<LiveTranscriptNotifier>(
                        sessionId, [](QString, bool, std::optional<int>) -> QCoro::Task<std::optional<CallTranscript>> {
                            co_return std::nullopt;
                        });
                }),
                isCallCaptionsAvailableProvider.overrideWithValue(true),
                isMeetingCaptureAvailableProvider.overrideWithValue(true),
            });
        state->read(documentProvider).install([](QString) -> QCoro::Task<std::optional<Document>> {
            co_return std::nullopt;
        });
    }

    void post(const ChatMessage& copy) { state->read(notepadTestMessages).setState(MessageList{{copy}}); }

    StateContainer root;
    std::unique_ptr<StateContainer> state;
};

void settleNotepad()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(MeetingNotepadTest, TheEnhancedTabComesForwardWhenItsIdFirstArrivesAndStays)
{
    NotepadRig rig("member");
    int closed = 0;
    MeetingNotepadPanel panel(*rig.state, notepadCall(), [&] { ++closed; });
    panel.show();
    settleNotepad();
    EXPECT_EQ(panel.title(), QStringLiteral("Notepad · Planning"));
    MeetingNotepad* notepad = panel.notepad();
    // Live, a transcript on offer, no enhanced notes: the label "Notes" and the link.
    EXPECT_TRUE(notepad->showsBar());
    EXPECT_FALSE(notepad->showsTabs());
    EXPECT_TRUE(notepad->transcriptLink()->isVisibleTo(notepad));
    EXPECT_EQ(notepad->side(), NotepadSide::notes);
    EXPECT_EQ(notepad->notes()->documentId(), std::optional<QString>(QStringLiteral("doc-notes")));
    ASSERT_TRUE(test::pumpUntil([&] { return notepad->notes()->showing() == QStringLiteral("missing"); }, 3000));

    rig.post(notepadCall(Json{{"enhanced_document_id", "doc-enhanced"}}));
    settleNotepad();
    EXPECT_TRUE(notepad->showsTabs());
    EXPECT_EQ(notepad->side(), NotepadSide::enhanced);
    EXPECT_EQ(notepad->notes()->documentId(), std::optional<QString>(QStringLiteral("doc-enhanced")));

    // A later copy without it keeps the tab.
    rig.post(notepadCall());
    settleNotepad();
    EXPECT_EQ(notepad->side(), NotepadSide::enhanced);
    EXPECT_EQ(notepad->enhancedId(), std::optional<QString>(QStringLiteral("doc-enhanced")));

    // A pick holds; the transcript takes the panel's place and goes back.
    notepad->choose(NotepadSide::notes);
    EXPECT_EQ(notepad->side(), NotepadSide::notes);
    notepad->transcriptLink()->activate();
    EXPECT_TRUE(panel.showsTranscript());
    ASSERT_NE(panel.transcript(), nullptr);
    EXPECT_EQ(panel.transcript()->title(), QStringLiteral("Transcript · Planning"));
    panel.transcript()->findChild<AppButton*>(QStringLiteral("transcript-back"))->activate();
    EXPECT_FALSE(panel.showsTranscript());
    panel.findChild<AppButton*>(QStringLiteral("notepad-close"))->activate();
    EXPECT_EQ(closed, 1);
}

TEST(MeetingNotepadTest, AGuestGetsNoTranscriptButTheDocumentLinkStays)
{
    {
        NotepadRig rig("external");
        MeetingNotepadPanel panel(*rig.state, notepadCall(), [] {});
        panel.show();
        settleNotepad();
        EXPECT_FALSE(panel.notepad()->transcriptLink()->isVisibleTo(panel.notepad()));
    }
    NotepadRig rig("external");
    MeetingNotepadPanel panel(*rig.state, notepadCall(Json{{"transcript_doc_id", "doc-t"}}), [] {});
    panel.show();
    settleNotepad();
    ASSERT_TRUE(panel.notepad()->transcriptLink()->isVisibleTo(panel.notepad()));
    panel.notepad()->transcriptLink()->activate();
    EXPECT_FALSE(panel.showsTranscript()) << "the document opens from the chat instead";
}

TEST(MeetingNotepadTest, NotesWithoutADocumentSayWhereTheyWillAppear)
{
    NotepadRig rig("member");
    LiveMeetingNotes notes(*rig.state, std::nullopt, std::nullopt);
    EXPECT_EQ(notes.showing(), QStringLiteral("empty"));
    MeetingNotepad settled(*rig.state, callFactsOf(notepadCall(Json{{"meeting_status", "ended"}})), {});
    // Not live and no transcript document: no transcript action.
    EXPECT_FALSE(settled.transcriptLink()->isVisibleTo(&settled));
}

} // namespace
} // namespace tolvik
