#include "screens/meetings/live_transcript_panel.h"

#include "core/theme/apple_typography.h"
#include "models/chat/agents/call_facts.h"
#include "models/chat/rooms/meeting_rooms.h"
#include "providers/auth/app_auth_state.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/meetings/call_speakers_providers.h"
#include "providers/meetings/live_transcript.h"
#include "providers/chat/rooms/room_by_id_provider.h"
#include "providers/meetings/transcript_view_rules.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/chat/chat_link_routing.h"
#include "screens/chat/room_side_slot.h"
#include "screens/meetings/speaker_learned_word.h"
#include "screens/meetings/speaker_picker.h"
#include "widgets/common/snack_bar_host.h"
#include "utils/async/spawn.h"
#include "widgets/meetings/live_transcript_view.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvik {

LiveTranscriptPanel::LiveTranscriptPanel(StateContainer& state, LiveTranscriptEntry entry, std::function<void()> onClose,
                                         std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), _entry(std::move(entry))
{
    setObjectName(QStringLiteral("live_transcript_") + _entry.row.id);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(12, 8, 8, 8);
    header->setSpacing(8);
    if (onBack) {
        auto* back = new AppButton(QStringLiteral("Back"), this);
        back->setObjectName(QStringLiteral("transcript-back"));
        back->setVariant(AppButtonVariant::ghost);
        back->setSize(AppButtonSize::sm);
        connect(back, &AppInteraction::tapped, this, [onBack] { onBack(); });
        header->addWidget(back);
    }
    auto* title = new QLabel(QStringLiteral("Transcript"), this);
    QFont titleFont = AppleTypography::bodySmStyle().toFont();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    header->addWidget(title, 1);
    auto* close = new AppButton(QString(), this);
    close->setObjectName(QStringLiteral("transcript-close"));
    close->setIcon(glyphs::kX);
    close->setTooltip(QStringLiteral("Close transcript"));
    close->setVariant(AppButtonVariant::ghost);
    close->setSize(AppButtonSize::sm);
    connect(close, &AppInteraction::tapped, this, [onClose] {
        if (onClose)
            onClose();
    });
    header->addWidget(close);
    column->addLayout(header);

    const CallFacts facts = callFactsOf(_entry.row);
    const ChatMessage row = _entry.row;
    QStringList people;
    for (const QString& id : QStringList{facts.callerId} + facts.joinedIds + facts.inviteeIds) {
        if (!id.isEmpty() && !people.contains(id))
            people << id;
    }
    _feed = new LiveTranscriptFeed(state, facts.sessionPk.value_or(QString()), row.roomId.value_or(QString()),
                                   [row] { return callFactsOf(row).recordingLive(); }, people, this);
    column->addWidget(_feed, 1);
}

LiveTranscriptPanel::~LiveTranscriptPanel() = default;

LiveTranscriptFeed::LiveTranscriptFeed(StateContainer& state, QString sessionPk, QString roomId,
                                       std::function<bool()> live, QStringList people, QWidget* parent)
    : QWidget(parent), _state(state), _sessionPk(std::move(sessionPk)), _roomId(roomId), _people(std::move(people)),
      _live(std::move(live))
{
    setObjectName(QStringLiteral("live_transcript_feed"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A room's outside members do not follow its meetings' transcripts.
    const std::optional<QString> viewer = _state.read(chatViewerIdProvider).state();
    const QList<ChatParticipant> participants =
        roomId.isEmpty() ? QList<ChatParticipant>() : _state.read(chatParticipantsByRoomProvider(roomId)).state();
    if (_sessionPk.isEmpty() || (!roomId.isEmpty() && viewerIsRoomGuest(participants, viewer))) {
        column->addStretch(1);
        return;
    }

    _view = new LiveTranscriptView(this);
    _view->setLive(_live && _live());
    column->addWidget(_view, 1);
    connect(_view, &LiveTranscriptView::pickerRequested, this,
            [this](const QString& voice, const QString& label, bool asSheet, QWidget* anchor) {
                openPicker(voice, label, asSheet, anchor);
            });
    connect(_view, &LiveTranscriptView::refreshRequested, this, [this] {
        spawn(_state.read(liveTranscriptProvider(_sessionPk)).refreshTranscript(), "live transcript read");
    });
    connect(_view, &LiveTranscriptView::mergeRequested, this, [this](const QString& key) {
        tellWhenLearned(SnackBarHost::forWidget(this), _state, _state.read(liveSpeakersProvider(_sessionPk)).merge(key));
    });

    LiveTranscriptNotifier& transcript = _state.read(liveTranscriptProvider(_sessionPk));
    CallSpeakersNotifier& speakers = _state.read(liveSpeakersProvider(_sessionPk));
    listen(transcript, this, [this](const LiveTranscriptState&) { render(); });
    listen(speakers, this, [this](const CallSpeakersState&) { render(); });
    listen(_state.read(authProvider), this, [this](const AppAuthState&) { render(); });
    const QString session = _sessionPk;
    QPointer<LiveTranscriptFeed> self(this);
    connect(&_state.read(liveTranscriptEventsProvider), &LiveTranscriptEvents::updated, this,
            [self, session](const InboxEvent& event) {
                if (!self || !event.data.is_object())
                    return;
                const auto id = event.data.find("session_id");
                if (id == event.data.end() || !id->is_string() || id->get<std::string>() != session.toStdString())
                    return;
                spawn(self->_state.read(liveTranscriptProvider(session)).refreshTranscript(), "live transcript read");
            });
    render();
    spawn(transcript.refreshTranscript(), "live transcript read");
}

LiveTranscriptFeed::~LiveTranscriptFeed() = default;

void LiveTranscriptFeed::render()
{
    if (!_view)
        return;
    const LiveTranscriptState& transcript = _state.read(liveTranscriptProvider(_sessionPk)).state();
    const CallSpeakersState& speakers = _state.read(liveSpeakersProvider(_sessionPk)).state();
    const std::optional<User>& user = _state.read(authProvider).state().user;
    const bool live = _live && _live();
    _view->setLive(live);
    _view->setStatus(LiveTranscriptStatus{transcript.loaded, transcript.failed, transcript.unreadable});
    _view->setFailures(speakerRenameFailures(speakers.renames, liveLabelNames(transcript.lines)));
    _view->setRows(liveTranscriptRows(transcript.lines, speakers.renames, user ? user->displayName : QString(), live),
                   transcriptText(liveCopyEntries(transcript.lines, speakers.renames)));
}

void LiveTranscriptFeed::openPicker(const QString& voice, const QString& label, bool asSheet, QWidget* anchor)
{
    SpeakerPickerArgs args;
    args.source.key = CallSpeakersKey{QString(), _sessionPk};
    args.source.people = _people;
    args.label = label;
    args.voice = voice;
    if (!_roomId.isEmpty()) {
        args.roomId = _roomId;
        const std::optional<ChatRoom>& room = _state.read(roomByIdProvider(_roomId)).state();
        if (room && room->teamId)
            args.teamId = QString(*room->teamId);
    }
    openSpeakerPicker(anchor ? anchor : this, _state, std::move(args), asSheet);
}

void installLiveTranscriptPanel(StateContainer& state)
{
    auto& sideViews = state.read(roomSideViewsProvider);
    const std::shared_ptr<const RoomSideViews> before = sideViews.state();
    auto side = before ? std::make_shared<RoomSideViews>(*before) : std::make_shared<RoomSideViews>();
    side->liveTranscript = [](StateContainer& window, LiveTranscriptEntry entry) -> QWidget* {
        StateContainer* container = &window;
        const bool hasBack = entry.back.has_value();
        auto close = [container] { container->read(liveTranscriptPaneProvider).setState(std::nullopt); };
        std::function<void()> back;
        if (hasBack)
            back = [container] { liveTranscriptBack(*container); };
        return new LiveTranscriptPanel(window, std::move(entry), std::move(close), std::move(back));
    };
    sideViews.setState(std::move(side));
}

} // namespace tolvik
