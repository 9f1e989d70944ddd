#include "screens/meetings/live_transcript_panel.h"

#include "core/theme/apple_typography.h"
#include "models/chat/agents/call_facts.h"
#include "models/chat/rooms/meeting_rooms.h"
#include "providers/auth/app_auth_state.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/meetings/call_speakers_providers.h"
#include "providers/meetings/live_transcript.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/rooms/room_by_id_provider.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/meetings/meeting_room_rules.h"
#include "providers/meetings/transcript_view_rules.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/chat/chat_document_panel.h"
#include "screens/chat/chat_link_routing.h"
#include "screens/meetings/call_transcript_view.h"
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

namespace {

constexpr char32_t kTranscriptDocumentGlyph = 0xE0CC; // file-text

} // namespace

LiveTranscriptPanel::LiveTranscriptPanel(StateContainer& state, LiveTranscriptEntry entry, std::function<void()> onClose,
                                         std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), _state(state), _entry(std::move(entry)), _onClose(std::move(onClose)), _onBack(std::move(onBack))
{
    setObjectName(QStringLiteral("live_transcript_") + _entry.row.id);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _header = new QWidget(this);
    auto* header = new QHBoxLayout(_header);
    header->setContentsMargins(12, 8, 8, 8);
    header->setSpacing(8);
    if (_onBack) {
        auto* back = new AppButton(QStringLiteral("Back"), _header);
        back->setObjectName(QStringLiteral("transcript-back"));
        back->setVariant(AppButtonVariant::ghost);
        back->setSize(AppButtonSize::sm);
        connect(back, &AppInteraction::tapped, this, [this] {
            if (_onBack)
                _onBack();
        });
        header->addWidget(back);
    }
    _title = new QLabel(QStringLiteral("Transcript"), _header);
    QFont titleFont = AppleTypography::bodySmStyle().toFont();
    titleFont.setWeight(QFont::DemiBold);
    _title->setFont(titleFont);
    _title->setTextFormat(Qt::PlainText);
    header->addWidget(_title, 1);
    _openDocument = new AppButton(QString(), _header);
    _openDocument->setObjectName(QStringLiteral("transcript-document"));
    _openDocument->setIcon(kTranscriptDocumentGlyph);
    _openDocument->setTooltip(QStringLiteral("Open transcript document"));
    _openDocument->setVariant(AppButtonVariant::ghost);
    _openDocument->setSize(AppButtonSize::sm);
    _openDocument->setVisible(false);
    connect(_openDocument, &AppInteraction::tapped, this, [this] {
        if (const std::optional<QString> document = transcriptDocumentOf(_state, callFactsOf(freshCallRow(_state, _entry.row))))
            openDocumentFromChat(_state, this, *document);
    });
    header->addWidget(_openDocument);
    auto* close = new AppButton(QString(), _header);
    close->setObjectName(QStringLiteral("transcript-close"));
    close->setIcon(glyphs::kX);
    close->setTooltip(QStringLiteral("Close transcript"));
    close->setVariant(AppButtonVariant::ghost);
    close->setSize(AppButtonSize::sm);
    connect(close, &AppInteraction::tapped, this, [this] {
        if (_onClose)
            _onClose();
    });
    header->addWidget(close);
    column->addWidget(_header);
    _body = new QVBoxLayout();
    _body->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_body, 1);

    const CallFacts facts = callFactsOf(_entry.row);
    if (_entry.row.roomId && !_entry.row.roomId->isEmpty())
        listen(_state.read(roomMessagesProvider(*_entry.row.roomId)), this, [this](const MessageList&) { render(); });
    if (facts.sessionPk && !facts.sessionPk->isEmpty())
        listen(_state.read(liveTranscriptProvider(*facts.sessionPk)), this, [this](const LiveTranscriptState&) { render(); });
    listen(_state.read(isCallCaptionsAvailableProvider), this, [this](bool) { render(); });
    listen(_state.read(isMeetingCaptureAvailableProvider), this, [this](bool) { render(); });
    render();
}

LiveTranscriptPanel::~LiveTranscriptPanel() = default;

CallTranscriptView* LiveTranscriptPanel::callView() const
{
    return _callView.data();
}

QString LiveTranscriptPanel::title() const
{
    return _title->text();
}

void LiveTranscriptPanel::showBody(const QString& what, QWidget* body, bool withHeader)
{
    if (_current) {
        _current->hide();
        _current->deleteLater();
    }
    _showing = what;
    _current = body;
    _header->setVisible(withHeader);
    if (body) {
        body->setParent(this);
        _body->addWidget(body, 1);
        body->show();
    }
}

void LiveTranscriptPanel::render()
{
    const ChatMessage row = freshCallRow(_state, _entry.row);
    const CallFacts facts = callFactsOf(row);
    const std::optional<QString> document = transcriptDocumentOf(_state, facts);
    const std::optional<CallSpeakersSource> source
        = document ? callSpeakersSourceOf(_state, facts, document) : std::nullopt;
    _title->setText(facts.meeting && !facts.meeting->title.isEmpty()
                        ? QStringLiteral("Transcript · ") + facts.meeting->title
                        : QStringLiteral("Transcript"));
    _openDocument->setVisible(document.has_value());
    const QString roomId = row.roomId.value_or(QString());
    const bool guest = !roomId.isEmpty() && !followsLiveTranscript(_state, row) && facts.sessionPk;

    QString key;
    if (guest)
        key = QStringLiteral("none");
    else if (document && !source)
        key = QStringLiteral("document:") + *document;
    else if (source)
        key = QStringLiteral("speakers:") + source->key.documentId;
    else if (facts.sessionPk && !facts.sessionPk->isEmpty() && _state.read(isCallCaptionsAvailableProvider).state())
        key = QStringLiteral("live:") + *facts.sessionPk;
    else
        key = QStringLiteral("none");
    if (key == _shownKey)
        return;
    _shownKey = key;
    _feed = nullptr;
    _callView = nullptr;
    if (key.startsWith(QStringLiteral("document:"))) {
        showBody(QStringLiteral("document"),
             new ChatDocumentPanel(_state, *document, _onClose, _onBack, false, nullptr), false);
        _current->setObjectName(QStringLiteral("transcript_document_") + *document);
    } else if (source) {
        _callView = new CallTranscriptView(_state, *source, callTeamOf(_state, row),
                                           roomId.isEmpty() ? std::nullopt : std::optional<QString>(roomId));
        showBody(QStringLiteral("speakers"), _callView, true);
    } else if (key.startsWith(QStringLiteral("live:"))) {
        QPointer<LiveTranscriptPanel> self(this);
        _feed = new LiveTranscriptFeed(_state, *facts.sessionPk, roomId,
                                       [self] { return self && callFactsOf(freshCallRow(self->_state, self->_entry.row)).recordingLive(); },
                                       callPeopleOf(facts));
        showBody(QStringLiteral("live"), _feed, true);
    } else {
        showBody(QStringLiteral("none"), nullptr, true);
    }
}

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
