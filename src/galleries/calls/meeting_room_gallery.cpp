#include "galleries/calls/meeting_room_gallery.h"

#include "models/documents/document.h"
#include "providers/calls/call_speaker_rename.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/documents/open_documents.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/meetings/call_speakers_providers.h"
#include "providers/meetings/live_transcript.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "screens/chat/views/room/live_meeting_frame.h"
#include "screens/meetings/call_transcript_view.h"
#include "screens/meetings/meeting_notepad.h"
#include "screens/meetings/speaker_picker.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "widgets/ui/controls/menu_surface.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tolvik {

namespace {

const CallSpeakersKey kMeetingRoomGalleryCall{QStringLiteral("doc-transcript"), QStringLiteral("pk-gallery")};

const char* kMeetingRoomGalleryTranscript = "Speaker A: Let's start with the launch plan and what is left for Thursday.\n\n"
                                 "Grace Hopper: The numbers from last week are ready; I'll share them after this.\n\n"
                                 "Speaker A: Good. Then the review has to land tomorrow morning.\n\n"
                                 "Speaker C: Shipping on Thursday still works for us.\n\n"
                                 "We lost the room microphone for a moment here.";

ChatMessage meetingRoomGalleryRow()
{
    ChatMessage row;
    row.id = QStringLiteral("call-gallery");
    row.roomId = QStringLiteral("room-gallery");
    row.senderId = QStringLiteral("u-ada");
    row.messageType = MessageType::call;
    row.createdAt = Clock::instance().now().plusMillis(-(12 * 60 + 7) * 1000);
    row.metadata = Json{{"call_source", "device"},     {"kind", "meeting"},
                        {"meeting_status", "started"}, {"session_pk", "pk-gallery"},
                        {"title", "Launch plan"},      {"notes_document_id", "doc-notes"},
                        {"enhanced_document_id", "doc-enhanced"}, {"caller_id", "u-ada"},
                        {"joined_ids", Json::array({"u-grace", "u-lin"})}};
    return row;
}

ChatParticipant meetingRoomGalleryPerson(const char* id, const char* name)
{
    ChatParticipant person;
    person.id = QString::fromLatin1(id);
    person.name = QString::fromUtf8(name);
    return person;
}

} // namespace

MeetingRoomGallery::MeetingRoomGallery(QString look, QWidget* parent)
    : QWidget(parent), _root(std::make_unique<StateContainer>())
{
    setObjectName(QStringLiteral("meetingRoomGallery"));
    setAutoFillBackground(true);
    const QList<ChatParticipant> people{meetingRoomGalleryPerson("u-ada", "Ada Lovelace"), meetingRoomGalleryPerson("u-grace", "Grace Hopper"),
                                        meetingRoomGalleryPerson("u-lin", "Lin Park")};
    auto sender = std::make_shared<const CallSpeakerRenameSender>(
        [](QString, CallBackendClient::SpeakerRename) -> QCoro::Task<std::optional<LearnedTranscriptWord>> {
            co_return std::nullopt;
        });
    std::vector<ProviderOverride> overrides;
    overrides.push_back(chatViewerIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("u-ada"))));
    overrides.push_back(chatParticipantsByRoomProvider.overrideWith([people](StateContainer& c, const QString&) {
        return ComputedNotifier<QList<ChatParticipant>>::create(c, [people](Watch&) { return people; });
    }));
    overrides.push_back(callSpeakerRenameSenderProvider.overrideWith(
        [sender](StateContainer&) { return std::make_unique<CallSpeakerRenameSenderHolder>(sender); }));
    overrides.push_back(callSpeakersProvider.overrideWith([sender](StateContainer&, const CallSpeakersKey& key) {
        auto speakers = std::make_unique<CallSpeakersNotifier>(key.sessionPk, false, sender, [] {});
        CallTranscriptRead read;
        read.isLoading = false;
        read.value = QString::fromUtf8(kMeetingRoomGalleryTranscript);
        speakers->transcriptRead(read);
        return speakers;
    }));
    overrides.push_back(liveTranscriptProvider.overrideWith([](StateContainer&, const QString& sessionId) {
        return std::make_unique<LiveTranscriptNotifier>(
            sessionId, [](QString, bool, std::optional<int>) -> QCoro::Task<std::optional<CallTranscript>> {
                co_return CallTranscript{QStringLiteral("doc-transcript"),
                                         {QStringLiteral("[00:00:04] Ada Lovelace: Let's start with the launch plan."),
                                          QStringLiteral("[00:00:11] Speaker B: The numbers are ready.")},
                                         {QStringLiteral("v1"), QStringLiteral("v2")},
                                         true};
            });
    }));
    overrides.push_back(isCallCaptionsAvailableProvider.overrideWithValue(true));
    overrides.push_back(isMeetingCaptureAvailableProvider.overrideWithValue(true));
    _scope = std::make_unique<StateContainer>(*_root, std::move(overrides));
    _scope->read(documentProvider).install([](QString id) -> QCoro::Task<std::optional<Document>> {
        // The notes are not readable here: the notepad shows what stands for them.
        if (id != QLatin1String("doc-transcript"))
            co_return std::nullopt;
        Document document;
        document.id = id;
        document.title = QStringLiteral("Launch plan transcript");
        document.content = QString::fromUtf8(kMeetingRoomGalleryTranscript);
        co_return document;
    });

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    CallSpeakersSource source;
    source.key = kMeetingRoomGalleryCall;
    source.guesses.insert(QStringLiteral("Speaker A"), QStringLiteral("Lin Park"));
    source.people = {QStringLiteral("u-ada"), QStringLiteral("u-grace"), QStringLiteral("u-lin")};
    if (look == QLatin1String("picker")) {
        resize(420, 560);
        SpeakerPickerArgs args;
        args.source = source;
        args.label = QStringLiteral("Speaker A");
        args.roomId = QStringLiteral("room-gallery");
        auto* picker = new SpeakerPicker(*_scope, args, [] {}, true);
        auto* menu = new MenuSurface(picker, std::nullopt, QMargins(8, 8, 8, 8));
        menu->setFixedWidth(320);
        page->setContentsMargins(24, 24, 24, 24);
        page->addWidget(menu, 0, Qt::AlignLeft | Qt::AlignTop);
        page->addStretch(1);
    } else if (look == QLatin1String("finished")) {
        resize(420, 640);
        page->addWidget(new CallTranscriptView(*_scope, source, std::nullopt, std::nullopt));
    } else if (look == QLatin1String("notepad")) {
        resize(420, 560);
        page->addWidget(new MeetingNotepadPanel(*_scope, meetingRoomGalleryRow(), [] {}));
    } else {
        resize(390, 700);
        StateContainer* state = _scope.get();
        auto* frame = new LiveMeetingFrame(
            meetingRoomGalleryRow(),
            [state](const ChatMessage& row, QWidget* holder) -> QWidget* {
                auto* notes = new MeetingNotepad(*state, callFactsOf(row), {});
                notes->setParent(holder);
                return notes;
            },
            [](qint64) {});
        frame->setChat(new QLabel(QStringLiteral("The room's messages")));
        frame->setTranscript(
            [state](const ChatMessage& row, std::function<void()> onClose, QWidget* holder) {
                QWidget* view = meetingFrameTranscript(*state, row, std::move(onClose), holder);
                if (view)
                    view->setParent(holder);
                return view;
            },
            [](const ChatMessage&) { return true; });
        frame->toggleTranscript();
        page->addWidget(frame);
    }
}

MeetingRoomGallery::~MeetingRoomGallery() = default;

} // namespace tolvik
