#include "screens/meetings/meeting_notepad.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/room_side_items.h"
#include "providers/documents/open_documents.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/meetings/live_transcript.h"
#include "providers/meetings/meeting_room_rules.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/chat/chat_document_panel.h"
#include "screens/chat/chat_link_routing.h"
#include "screens/chat/room_side_slot.h"
#include "screens/document_editor/document_editor_pane.h"
#include "screens/meetings/call_transcript_view.h"
#include "screens/meetings/live_transcript_panel.h"
#include "utils/async/spawn.h"
#include "widgets/layout/layout_items.h"
#include "widgets/routing/navigator.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_tabs.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tolvik {

namespace {

const QString kNotepadHint =
    QStringLiteral("Type your notes. Wendo is listening and writes enhanced notes after the call.");

} // namespace

QString notepadSideLabel(NotepadSide side)
{
    return side == NotepadSide::notes ? QStringLiteral("Notes") : QStringLiteral("Enhanced");
}

QString meetingNotepadTitle(const CallFacts& facts)
{
    if (facts.meeting && !facts.meeting->title.isEmpty())
        return QStringLiteral("Notepad · ") + facts.meeting->title;
    return QStringLiteral("Notepad");
}

LiveMeetingNotes::LiveMeetingNotes(StateContainer& state, std::optional<QString> documentId,
                                   std::optional<QString> hint, QWidget* parent)
    : QWidget(parent), _state(state), _documentId(std::move(documentId)), _hint(std::move(hint))
{
    setObjectName(QStringLiteral("liveMeetingNotes"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    reload();
}

LiveMeetingNotes::~LiveMeetingNotes() = default;

void LiveMeetingNotes::showState(const QString& what, QWidget* view)
{
    clearLayoutLater(_column);
    _showing = what;
    _current = view;
    view->setParent(this);
    _column->addWidget(view, 1);
    view->show();
}

void LiveMeetingNotes::reload()
{
    if (!_documentId) {
        auto* empty = new AppEmptyState(QStringLiteral("No notes yet"), AppEmptyStateVariant::panel);
        empty->setMessage(QStringLiteral("The notepad appears here once the meeting has one."));
        showState(QStringLiteral("empty"), empty);
        return;
    }
    const int mine = ++*_generation;
    auto* spinner = new AppSpinner(AppSpinnerSize::md);
    showState(QStringLiteral("loading"), spinner);
    _column->setAlignment(spinner, Qt::AlignCenter);
    QPointer<LiveMeetingNotes> self(this);
    spawn([](QPointer<LiveMeetingNotes> notes, std::shared_ptr<int> generation, int mine, DocumentReader* reader,
             QString id) -> QCoro::Task<void> {
        std::optional<Document> document;
        bool failed = false;
        try {
            document = co_await reader->read(id);
        } catch (const std::exception&) {
            failed = true;
        }
        if (!notes || *generation != mine)
            co_return;
        if (failed) {
            auto* empty = new AppEmptyState(QStringLiteral("Can't load the notepad"), AppEmptyStateVariant::panel);
            auto* again = new AppButton(QStringLiteral("Try again"));
            again->setObjectName(QStringLiteral("notepad-try-again"));
            again->setVariant(AppButtonVariant::secondary);
            again->setSize(AppButtonSize::sm);
            QPointer<LiveMeetingNotes> retry(notes);
            QObject::connect(again, &AppInteraction::tapped, notes, [retry] {
                if (retry)
                    retry->reload();
            });
            empty->setAction(again);
            notes->showState(QStringLiteral("failed"), empty);
            co_return;
        }
        if (!document) {
            auto* empty = new AppEmptyState(QStringLiteral("Can't open the notepad"), AppEmptyStateVariant::panel);
            empty->setMessage(QStringLiteral("You may not have access to it."));
            notes->showState(QStringLiteral("missing"), empty);
            co_return;
        }
        DocumentEditorPaneInputs inputs;
        inputs.document = *document;
        inputs.embedded = true;
        inputs.showLinkedWork = false;
        inputs.placeholder = notes->_hint;
        auto* pane = new DocumentEditorPane(notes->_state, std::move(inputs));
        pane->setObjectName(QStringLiteral("notepad-editor-") + id);
        notes->showState(QStringLiteral("loaded"), pane);
    }(self, _generation, mine, &_state.read(documentProvider), *_documentId), "load a meeting's notes");
}

MeetingNotepad::MeetingNotepad(StateContainer& state, CallFacts facts, std::function<void()> onTranscript,
                               QWidget* parent)
    : QWidget(parent), _state(state)
{
    setObjectName(QStringLiteral("meetingNotepad"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _bar = new QWidget(this);
    auto* bar = new QHBoxLayout(_bar);
    bar->setContentsMargins(12, 6, 8, 6);
    bar->setSpacing(8);
    _notesLabel = new QLabel(notepadSideLabel(NotepadSide::notes), _bar);
    QFont labelFont = AppleTypography::captionStyle().toFont();
    labelFont.setWeight(QFont::DemiBold);
    _notesLabel->setFont(labelFont);
    bar->addWidget(_notesLabel);
    _tabs = new AppTabs(_bar);
    _tabs->setObjectName(QStringLiteral("notepad-switch"));
    _tabs->setVariant(AppTabsVariant::compact);
    _tabs->setTabs({AppTabItem{QVariant(int(NotepadSide::notes)), notepadSideLabel(NotepadSide::notes)},
                    AppTabItem{QVariant(int(NotepadSide::enhanced)), notepadSideLabel(NotepadSide::enhanced)}});
    connect(_tabs, &AppTabs::valueChosen, this,
            [this](const QVariant& value) { choose(static_cast<NotepadSide>(value.toInt())); });
    bar->addWidget(_tabs);
    bar->addStretch(1);
    _transcript = new AppButton(QStringLiteral("Transcript"), _bar);
    _transcript->setObjectName(QStringLiteral("notepad-transcript"));
    _transcript->setVariant(AppButtonVariant::link);
    _transcript->setSize(AppButtonSize::xs);
    connect(_transcript, &AppInteraction::tapped, this, [this] {
        if (const std::function<void()> action = transcriptAction())
            action();
    });
    bar->addWidget(_transcript);
    column->addWidget(_bar);
    _body = new QVBoxLayout();
    _body->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_body, 1);
    // The live transcript's document may arrive later.
    setFacts(std::move(facts), std::move(onTranscript));
}

MeetingNotepad::~MeetingNotepad() = default;

void MeetingNotepad::setFacts(CallFacts facts, std::function<void()> onTranscript)
{
    const bool sessionChanged = facts.sessionPk != _facts.sessionPk || !_notesSide;
    _facts = std::move(facts);
    _onTranscript = std::move(onTranscript);
    // Once known, the enhanced notes stay even when a later copy of the message lacks them.
    if (_facts.enhancedDocumentId && !_facts.enhancedDocumentId->isEmpty())
        _enhancedId = _facts.enhancedDocumentId;
    if (sessionChanged && _facts.sessionPk && !_facts.sessionPk->isEmpty())
        listen(_state.read(liveTranscriptProvider(*_facts.sessionPk)), this,
               [this](const LiveTranscriptState&) { render(); });
    render();
}

NotepadSide MeetingNotepad::side() const
{
    if (!_enhancedId)
        return NotepadSide::notes;
    return _chosenSide.value_or(NotepadSide::enhanced);
}

bool MeetingNotepad::showsTabs() const
{
    return !_tabs->isHidden();
}

bool MeetingNotepad::showsBar() const
{
    return !_bar->isHidden();
}

void MeetingNotepad::choose(NotepadSide side)
{
    _chosenSide = side;
    render();
}

std::function<void()> MeetingNotepad::transcriptAction()
{
    const std::optional<QString> document = transcriptDocumentOf(_state, _facts);
    if (document) {
        if (_onTranscript)
            return _onTranscript;
        QPointer<MeetingNotepad> self(this);
        StateContainer* state = &_state;
        const QString id = *document;
        return [self, state, id] {
            if (self)
                openDocumentFromChat(*state, self.data(), id);
        };
    }
    if (_facts.recordingLive())
        return _onTranscript;
    return {};
}

void MeetingNotepad::render()
{
    const bool enhanced = _enhancedId.has_value();
    const bool hasTranscriptDocument = transcriptDocumentOf(_state, _facts).has_value();
    const bool action = static_cast<bool>(transcriptAction());
    _bar->setVisible(enhanced || hasTranscriptDocument || action);
    _notesLabel->setVisible(!enhanced);
    _tabs->setVisible(enhanced);
    _tabs->setValue(QVariant(int(side())));
    _transcript->setVisible(action);

    const NotepadSide now = side();
    if (_notesSide == now && _notes)
        return;
    _notesSide = now;
    clearLayoutLater(_body);
    if (now == NotepadSide::enhanced)
        _notes = new LiveMeetingNotes(_state, _enhancedId, std::nullopt, this);
    else
        _notes = new LiveMeetingNotes(_state, _facts.notesDocumentId, kNotepadHint, this);
    _notes->setObjectName(QStringLiteral("notepad-side-") + notepadSideLabel(now).toLower());
    _body->addWidget(_notes, 1);
}

MeetingNotepadPanel::MeetingNotepadPanel(StateContainer& state, ChatMessage row, std::function<void()> onClose,
                                         std::function<void()> onTranscript, QWidget* parent)
    : QWidget(parent), _state(state), _row(std::move(row)), _onClose(std::move(onClose)),
      _onTranscript(std::move(onTranscript))
{
    setObjectName(QStringLiteral("notepad_") + _row.id);
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);

    _notepadPage = new QWidget(this);
    auto* column = new QVBoxLayout(_notepadPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(12, 8, 8, 8);
    header->setSpacing(8);
    _title = new QLabel(_notepadPage);
    QFont titleFont = AppleTypography::bodySmStyle().toFont();
    titleFont.setWeight(QFont::DemiBold);
    _title->setFont(titleFont);
    _title->setTextFormat(Qt::PlainText);
    header->addWidget(_title, 1);
    auto* close = new AppButton(QString(), _notepadPage);
    close->setObjectName(QStringLiteral("notepad-close"));
    close->setIcon(glyphs::kX);
    close->setTooltip(QStringLiteral("Close notepad"));
    close->setVariant(AppButtonVariant::ghost);
    close->setSize(AppButtonSize::sm);
    connect(close, &AppInteraction::tapped, this, [this] {
        if (_onClose)
            _onClose();
    });
    header->addWidget(close);
    column->addLayout(header);
    _notepad = new MeetingNotepad(_state, callFactsOf(_row), {}, _notepadPage);
    column->addWidget(_notepad, 1);
    _stack->addWidget(_notepadPage);

    if (_row.roomId && !_row.roomId->isEmpty()) {
        listen(_state.read(roomMessagesProvider(*_row.roomId)), this, [this](const MessageList&) { render(); });
        listen(_state.read(chatParticipantsByRoomProvider(*_row.roomId)), this,
               [this](const QList<ChatParticipant>&) { render(); });
    }
    render();
}

MeetingNotepadPanel::~MeetingNotepadPanel() = default;

LiveTranscriptPanel* MeetingNotepadPanel::transcript() const
{
    return _transcriptPanel.data();
}

QString MeetingNotepadPanel::title() const
{
    return _title->text();
}

void MeetingNotepadPanel::render()
{
    const ChatMessage fresh = freshCallRow(_state, _row);
    const CallFacts facts = callFactsOf(fresh);
    const bool offered = offersCallTranscript(_state, fresh, transcriptDocumentOf(_state, facts));
    if (_showTranscript && offered) {
        if (!_transcriptPanel) {
            QPointer<MeetingNotepadPanel> self(this);
            _transcriptPanel = new LiveTranscriptPanel(_state, LiveTranscriptEntry{fresh.roomId.value_or(QString()), fresh,
                                                                                   std::nullopt},
                                                       _onClose, [self] {
                                                           if (!self)
                                                               return;
                                                           self->_showTranscript = false;
                                                           self->render();
                                                       },
                                                       this);
            _stack->addWidget(_transcriptPanel);
        }
        _stack->setCurrentWidget(_transcriptPanel);
        return;
    }
    if (_transcriptPanel) {
        _transcriptPanel->hide();
        _transcriptPanel->deleteLater();
        _transcriptPanel = nullptr;
    }
    _stack->setCurrentWidget(_notepadPage);
    _title->setText(meetingNotepadTitle(facts));
    std::function<void()> onTranscript;
    if (offered) {
        if (_onTranscript) {
            onTranscript = _onTranscript;
        } else {
            QPointer<MeetingNotepadPanel> self(this);
            onTranscript = [self] {
                if (!self)
                    return;
                self->_showTranscript = true;
                self->render();
            };
        }
    }
    _notepad->setFacts(facts, std::move(onTranscript));
}

QWidget* meetingFrameTranscript(StateContainer& state, const ChatMessage& row, std::function<void()> onClose,
                                QWidget* context)
{
    const ChatMessage fresh = freshCallRow(state, row);
    const CallFacts facts = callFactsOf(fresh);
    const std::optional<QString> document = transcriptDocumentOf(state, facts);
    if (!offersCallTranscript(state, fresh, document))
        return nullptr;
    const QString roomId = fresh.roomId.value_or(QString());
    const std::optional<QString> room = roomId.isEmpty() ? std::nullopt : std::optional<QString>(roomId);
    if (document) {
        // Without meeting capture the document opens from the chat and the frame stays.
        if (!state.read(isMeetingCaptureAvailableProvider).state()) {
            openDocumentFromChat(state, context, *document);
            return nullptr;
        }
        if (const std::optional<CallSpeakersSource> source = callSpeakersSourceOf(state, facts, document))
            return new CallTranscriptView(state, *source, callTeamOf(state, fresh), room);
        auto* panel = new ChatDocumentPanel(state, *document, onClose, onClose);
        panel->setObjectName(QStringLiteral("transcript_document_") + *document);
        return panel;
    }
    StateContainer* container = &state;
    return new LiveTranscriptFeed(state, facts.sessionPk.value_or(QString()), roomId,
                                  [container, fresh] { return callFactsOf(freshCallRow(*container, fresh)).recordingLive(); },
                                  callPeopleOf(facts));
}

namespace {

// A page over the context's page stack, built with the close that pops it. The page
// belongs to the call's room: choosing another room takes it away.
void pushMeetingPage(QWidget* context, StateContainer& state, const QString& roomId, const QString& name,
                     const std::function<QWidget*(std::function<void()>)>& build)
{
    QPointer<Navigator> navigator = chatLinkNavigatorOf(context);
    if (!navigator)
        return;
    auto routeId = std::make_shared<quint64>(0);
    auto close = [navigator, routeId] {
        if (navigator && *routeId)
            navigator->remove(*routeId);
    };
    QWidget* page = build(close);
    *routeId = navigator->push(buildAdaptiveRoute(page), name);
    if (!page)
        return;
    const auto& selected = state.read(selectedChatProvider);
    const std::optional<QString> openedOver =
        selected.state() ? std::optional<QString>(selected.state()->id) : std::nullopt;
    listen(selected, page, [page, close, roomId, openedOver](const std::optional<ChatRoom>& room) {
        if (!room || room->id == roomId || room->id == openedOver)
            return;
        // Not from inside the selection's own notification.
        QMetaObject::invokeMethod(page, close, Qt::QueuedConnection);
    });
}

} // namespace

void pushCallTranscript(QWidget* context, StateContainer& state, const ChatMessage& call)
{
    pushMeetingPage(context, state, call.roomId.value_or(QString()), QStringLiteral("call-transcript"),
                    [&state, &call](std::function<void()> close) {
        return new LiveTranscriptPanel(state, LiveTranscriptEntry{call.roomId.value_or(QString()), call, std::nullopt},
                                       std::move(close), {});
    });
}

void pushMeetingNotepad(QWidget* context, StateContainer& state, const ChatMessage& call)
{
    // As a page the panel shows the transcript in its own place; its back returns to the notes.
    pushMeetingPage(context, state, call.roomId.value_or(QString()), QStringLiteral("meeting-notepad"),
                    [&state, &call](std::function<void()> close) {
        return new MeetingNotepadPanel(state, call, std::move(close));
    });
}

void installMeetingNotepadPanel(StateContainer& state)
{
    auto& sideViews = state.read(roomSideViewsProvider);
    const std::shared_ptr<const RoomSideViews> before = sideViews.state();
    auto side = before ? std::make_shared<RoomSideViews>(*before) : std::make_shared<RoomSideViews>();
    side->notepad = [](StateContainer& window, MeetingNotepadEntry entry) -> QWidget* {
        StateContainer* container = &window;
        auto close = [container] { container->read(meetingNotepadProvider).setState(std::nullopt); };
        const QString roomId = entry.roomId;
        const ChatMessage row = entry.row;
        // Beside the room the transcript takes the notepad's place, remembering it as the way back.
        auto transcript = [container, roomId, row] { openLiveTranscriptBesideRoom(*container, roomId, row); };
        return new MeetingNotepadPanel(window, entry.row, std::move(close), std::move(transcript));
    };
    side->meetingNotepad = [](StateContainer& window, MeetingNotepadEntry entry, std::function<void()> onTranscript) -> QWidget* {
        return new MeetingNotepad(window, callFactsOf(freshCallRow(window, entry.row)), std::move(onTranscript));
    };
    side->offersMeetingTranscript = [](StateContainer& window, const ChatMessage& row) {
        const ChatMessage fresh = freshCallRow(window, row);
        return offersCallTranscript(window, fresh, transcriptDocumentOf(window, callFactsOf(fresh)));
    };
    side->meetingTranscript = [](StateContainer& window, MeetingNotepadEntry entry, std::function<void()> onClose,
                                 QWidget* context) -> QWidget* {
        return meetingFrameTranscript(window, entry.row, std::move(onClose), context);
    };
    side->pushCallTranscript = [](QWidget* context, StateContainer& window, const ChatMessage& call) {
        pushCallTranscript(context, window, call);
    };
    side->pushMeetingNotepad = [](QWidget* context, StateContainer& window, const ChatMessage& call) {
        pushMeetingNotepad(context, window, call);
    };
    sideViews.setState(std::move(side));
}

} // namespace tolvik
