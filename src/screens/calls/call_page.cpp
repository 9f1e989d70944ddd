#include "screens/calls/call_page.h"

#include "core/calls/call_controls_rules.h"
#include "core/layout/pane_width.h"
#include "providers/calls/call_page/call_fullscreen_controller.h"
#include "providers/calls/call_page/call_page_chat.h"
#include "providers/calls/call_page/call_page_live.h"
#include "providers/calls/call_page/call_page_engine.h"
#include "providers/calls/call_page/call_page_media_controls.h"
#include "providers/calls/call_page/call_page_parts.h"
#include "providers/calls/call_page/call_page_state.h"
#include "providers/calls/call_page/call_page_video.h"
#include "providers/calls/call_page/call_page_views.h"
#include "screens/calls/call_people_panel.h"
#include "screens/calls/window_call_fullscreen.h"
#include "utils/async/spawn.h"
#include "widgets/calls/call_card_layout.h"
#include "widgets/calls/call_dock_reveal.h"
#include "widgets/calls/call_live_views.h"
#include "widgets/calls/call_side_panel.h"
#include "widgets/calls/device_picker.h"
#include "widgets/calls/join_request_row.h"
#include "widgets/common/layer_controller.h"
#include "widgets/common/layer_scope.h"
#include "widgets/layout/resizable_pane.h"

#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include <utility>

namespace tolvik {


AppLifecycle appLifecycleOf(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        return AppLifecycle::resumed;
    case Qt::ApplicationInactive:
        return AppLifecycle::inactive;
    case Qt::ApplicationHidden:
        return AppLifecycle::hidden;
    case Qt::ApplicationSuspended:
        return AppLifecycle::paused;
    }
    return AppLifecycle::inactive;
}

CallPageShown callPageShown(CallPageState& state)
{
    const CallPageRecord& r = state.record();
    const CallPageChromeViews& chrome = state.chromeViews();
    CallPageShown shown;
    shown.title = state.callName();
    shown.status = r.callStatus;
    shown.statusLabel = chrome.statusLabel();
    shown.kindLabel = chrome.kindLabel();
    shown.quality = r.localQuality;
    shown.sharing = r.screenSharing;
    shown.clock = r.callStartedAt ? r.durationText : QString();
    shown.sessionId = r.sessionId;
    shown.muted = r.muted;
    shown.videoOff = r.videoOff;
    const QList<CallPerson> roster = state.roster();
    switch (state.phase()) {
    case CallPagePhase::ended:
        shown.body = CallPageBody::black;
        return shown;
    case CallPagePhase::outcome:
        shown.body = CallPageBody::outcome;
        shown.headline = callOutcomeHeadline(*r.outcome);
        shown.status.clear();
        shown.portraitName = r.outcome->name;
        // A voice message is left for one callee only.
        shown.canLeaveVoiceMessage = r.outcome->calleeCount == 1 && r.outcome->userId.has_value()
            && state.parts().ring().canRecordVoiceMessage();
        shown.recordingVoiceMessage = r.recordingVoiceMessage;
        break;
    case CallPagePhase::preJoin:
        shown.body = CallPageBody::preJoin;
        shown.canStartCall = !r.connecting && !r.joined;
        break;
    case CallPagePhase::ringing: {
        shown.body = CallPageBody::ringing;
        const QString name = chrome.calleeName();
        shown.portraitName = name;
        shown.headline = outgoingLabel(name, r.calleeAlerting);
        break;
    }
    case CallPagePhase::inCall:
        shown.body = CallPageBody::inCall;
        shown.layout = state.callViews().cardLayout();
        shown.fullscreen = chrome.fullscreenActive() && shown.layout.stage.has_value();
        break;
    case CallPagePhase::waiting:
        shown.body = CallPageBody::waiting;
        shown.headline = QStringLiteral("Waiting for others to join...");
        // Whom the page waits for: the first other person, else the call's own name (never this user).
        shown.portraitName = state.callName();
        for (const CallPerson& person : roster) {
            if (!person.isLocal) {
                shown.portraitName = person.name;
                break;
            }
        }
        break;
    }
    return shown;
}

CallDockInputs callPageDock(CallPageState& state, CallPageChat* chatBeside, std::function<void()> onMinimize)
{
    const CallPageRecord& r = state.record();
    CallPageState* page = &state;
    CallPageMediaControls& media = state.mediaControls();
    CallControlsInputs inputs;
    inputs.muted = r.muted;
    inputs.cameraOff = r.videoOff;
    inputs.sharing = r.screenSharing;
    inputs.peopleOpen = r.peopleOpen;
    inputs.onToggleMute = [page] { page->toggleMute(); };
    inputs.onToggleVideo = [page] { page->toggleCamera(); };
    inputs.onToggleScreenShare = [page] { page->mediaControls().toggleScreenShare(); };
    inputs.onTogglePeople = [page] { page->toggleCallPeople(); };
    inputs.onEnd = [page] { page->callViews().endCall(); };
    inputs.onMinimize = std::move(onMinimize);
    // Deafen and the two volumes belong to the call's audio mix, once it is loaded.
    if (CallPageAudio* audio = state.parts().participants().audio()) {
        inputs.deafened = audio->deafened();
        inputs.inputVolume = audio->inputVolume();
        inputs.outputVolume = audio->outputVolume();
        inputs.onToggleDeafen = [page] {
            if (CallPageAudio* mix = page->parts().participants().audio())
                mix->toggleDeafen();
        };
        inputs.onInputVolume = [page](int volume, bool save) {
            if (CallPageAudio* mix = page->parts().participants().audio())
                mix->setInputVolume(volume, save);
        };
        inputs.onOutputVolume = [page](int volume, bool save) {
            if (CallPageAudio* mix = page->parts().participants().audio())
                mix->setOutputVolume(volume, save);
        };
    }
    if (chatBeside && chatBeside->toggleOffered()) {
        DockToggle chat;
        chat.active = r.chatOpen;
        QPointer<CallPageChat> beside(chatBeside);
        chat.onPressed = [beside] {
            if (beside)
                beside->toggle();
        };
        chat.badgeCount = static_cast<int>(chatBeside->chat().unread);
        inputs.chat = std::move(chat);
    }
    inputs.devices = media.deviceLists();
    inputs.onSelectDevice = [page](CallDeviceKind kind, const QString& id) {
        page->mediaControls().selectDevice(kind, id);
    };
    inputs.onOpenDevices = [page](CallDeviceKind) {
        spawn(page->mediaControls().loadCallDevices(), "call page devices on open");
    };
    // The effect switches only where the engine has the effect.
    const DevicePickerModel microphone = media.pickerModel(CallDeviceKind::microphone);
    if (!microphone.switches.isEmpty())
        inputs.noiseCancellation = microphone.switches.first();
    const DevicePickerModel camera = media.pickerModel(CallDeviceKind::camera);
    if (!camera.switches.isEmpty())
        inputs.blurBackground = camera.switches.first();
    CallDockInputs dock = callControlsDock(inputs);
    if (state.phase() == CallPagePhase::outcome) {
        // Outside the call only the end control shows.
        dock.camera.reset();
        dock.screenShare.reset();
        dock.people.reset();
        dock.chat.reset();
        dock.transcript.reset();
        dock.speaker.reset();
        dock.mic.reset();
        dock.onSwap = nullptr;
        dock.onMinimize = nullptr;
    }
    return dock;
}

CallPage::CallPage(std::unique_ptr<CallPageState> state, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent)
    , _state(std::move(state))
    , _scheduler(scheduler)
    , _layers(new LayerController(this))
    , _reveal(new CallDockReveal(scheduler, _layers, this))
    , _frame(new QWidget)
    , _scope(new LayerScope(_layers, QMargins(24, 24, 24, 120), _frame, this))
    , _view(new CallPageView(_frame))
    , _reconnecting(std::make_unique<CallReconnectingGate>(scheduler))
{
    setObjectName(QStringLiteral("callPage"));
    setFocusPolicy(Qt::StrongFocus);
    _view->cards()->setVideoFor(callPageVideoFor(*_state));
    QPointer<CallPageState> searched(_state.get());
    _peopleSearch = std::make_shared<const ParticipantSearchFunction>(
        [searched](QString query) -> QCoro::Task<QList<ChatParticipant>> {
            if (!searched)
                co_return QList<ChatParticipant>{};
            co_return co_await searched->parts().participants().searchPeople(std::move(query));
        });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_scope);
    _frame->installEventFilter(this);
    _view->setDockReveal(_reveal);
    CallPageState* page = _state.get();
    CallPageChromeViews& chrome = page->chromeViews();
    chrome.setMinimizeAction([this] { minimize(); });
    QPointer<QWidget> anchor(this);
    chrome.setFullscreenPlatform([anchor] { return std::make_unique<WindowCallFullscreen>(anchor.data()); });
    connect(&chrome, &CallPageChromeViews::changed, this, &CallPage::refresh);
    connect(_view, &CallPageView::pinRequested, this, [page](const QString& identity) {
        page->callViews().pinParticipant(identity);
    });
    connect(_view->cards(), &CallCardLayout::personVolumeChanged, this,
            [page](const QString& identity, int volume, bool save) {
                page->callViews().setPersonVolume(identity, volume, save);
            });
    connect(_view->cards(), &CallCardLayout::personMutedForMeChanged, this,
            [page](const QString& identity, bool muted) { page->callViews().setPersonMutedForMe(identity, muted); });
    connect(_view, &CallPageView::fullscreenToggled, this, [this, page] {
        // The button wakes the dock first, so a tap it began does not hide it again.
        _reveal->wake();
        page->chromeViews().toggleFullscreen();
    });
    connect(_view, &CallPageView::startCallRequested, this, [page] { page->startCallPressed(); });
    connect(_view, &CallPageView::minimizeRequested, this, &CallPage::minimize);
    connect(_view, &CallPageView::callAgainRequested, this, [page] { page->parts().ring().callAgain(); });
    connect(_view, &CallPageView::voiceMessageRequested, this,
            [page] { spawn(page->parts().ring().recordVoiceMessage(), "call page voice message"); });
    connect(&page->parts().participants(), &CallPageParticipants::knockShown, this, &CallPage::showKnock);
    connect(_view, &CallPageView::noticeDismissed, this, [this] {
        _notice.reset();
        refresh();
    });
    connect(page, &CallPageState::changed, this, &CallPage::refresh);
    connect(page, &CallPageState::toastShown, this, &CallPage::showToast);
    connect(page, &CallPageState::dialogRequested, this, [this](const QString& title, const QString& message) {
        _notice = std::make_pair(title, message);
        refresh();
    });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [page](Qt::ApplicationState next) {
                    page->appLifecycleChanged(appLifecycleOf(next));
                    page->chromeViews().appLifecycleChanged(appLifecycleOf(next));
                });
        connect(app, &QCoreApplication::aboutToQuit, this, [page] { page->appLifecycleChanged(AppLifecycle::detached); });
    }
    refresh();
}

CallPage::~CallPage()
{
    _toastTimer.cancel();
    _knockTimer.cancel();
    _afterFrame.cancel();
    _reveal->dispose();
    // The view goes first: nothing it tells may reach the state being disposed.
    disconnect(&_state->chromeViews(), nullptr, this, nullptr);
    delete _scope;
    _state->dispose();
}

CallSidePanel* CallPage::sidePanel() const
{
    return _panel.data();
}

ResizablePane* CallPage::sidePane() const
{
    return _pane.data();
}

void CallPage::setLive(CallPageLiveDeps deps)
{
    _live = std::make_unique<CallPageLive>(*_state, std::move(deps));
    connect(_live.get(), &CallPageLive::liveChanged, this, &CallPage::refresh);
    if (!_liveChips) {
        _liveChips = new CallLiveChips(_view);
        _captionsStrip = new CallCaptionsStrip(_view);
        _liveChips->hide();
        _captionsStrip->hide();
        connect(_liveChips, &CallLiveChips::listeningToggleRequested, this, [this](bool paused) {
            if (_live && _live->deps().setListening)
                _live->deps().setListening(_live->key(), paused);
        });
        connect(_liveChips, &CallLiveChips::captionsToggleRequested, this, [this] {
            if (_live && _live->deps().toggleCaptions)
                _live->deps().toggleCaptions();
        });
    }
    _live->syncFollow();
    refresh();
}

void CallPage::syncLiveViews()
{
    if (!_live || !_liveChips)
        return;
    const CallPageRecord& r = _state->record();
    const CallPageLiveDeps& deps = _live->deps();
    const QString key = _live->key();
    std::optional<CallLiveState> live;
    if (r.liveSource && !key.isEmpty() && deps.liveState)
        live = deps.liveState(key);
    const bool hidden = _view->shown().fullscreen || _view->shown().body == CallPageBody::black;
    if (!live || hidden) {
        _liveChips->hide();
        _captionsStrip->hide();
        return;
    }
    const bool captionsShown = deps.captionsShown && deps.captionsShown();
    CallLiveChipsInputs chips;
    chips.listening = live->listening;
    if (deps.pausedByName)
        chips.whoPaused = deps.pausedByName(live->listening.pausedBy);
    chips.toggling = live->toggling;
    chips.failure = live->failure;
    chips.captionsAvailable = deps.captionsAvailable && deps.captionsAvailable();
    chips.captionsShown = captionsShown;
    _liveChips->setInputs(chips);
    _liveChips->setVisible(_liveChips->chipShown());
    const bool strip = r.joined && callCaptionsStripShown(captionsShown, live->listening) && !live->captions.isEmpty();
    _captionsStrip->setLines(live->captions.lines());
    _captionsStrip->setVisible(strip);
}

void CallPage::setTranscriptPanel(
    std::function<QWidget*(const QString& sessionPk, const std::optional<QString>& roomId)> panel)
{
    _transcriptPanel = std::move(panel);
    if (_panelKind == CallSidePanelKind::transcript)
        _panelKind.reset();
    syncSidePanel();
}

void CallPage::setChat(CallPageChatDeps deps, std::function<QWidget*(const QString& roomId)> panel)
{
    if (_chatBeside)
        _chatBeside->release();
    _chatBeside = std::make_unique<CallPageChat>(*_state, std::move(deps));
    _chatPanel = std::move(panel);
    CallPageChat* beside = _chatBeside.get();
    connect(beside, &CallPageChat::chatChanged, this, &CallPage::refresh);
    connect(beside, &CallPageChat::replyShown, this, [this, beside](const CallReplyToast& reply) {
        LayerToast toast;
        toast.id = reply.id;
        toast.title = reply.title;
        toast.description = reply.text;
        toast.tone = LayerToastTone::neutral;
        toast.durationMs = reply.durationMs;
        QPointer<CallPageChat> opened(beside);
        QPointer<LayerController> layers(_layers);
        toast.action = LayerToastAction{QStringLiteral("Open"), [opened, layers, id = reply.id, room = reply.roomId] {
                                            if (layers)
                                                layers->dismissToast(id);
                                            if (opened)
                                                opened->open(room);
                                        }};
        _layers->showToast(std::move(toast));
    });
    refresh();
}

void CallPage::minimize()
{
    // Minimising closes every layer of the page and with them its full screen.
    _layers->dismissAll();
    _state->chromeViews().leaveFullscreen();
    Q_EMIT minimizeRequested();
}

bool CallPage::handleBack()
{
    if (_layers->dismissTop())
        return true;
    return _state->chromeViews().handleBack();
}

void CallPage::keyPressEvent(QKeyEvent* event)
{
    const bool back = event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back;
    if (back && _state->phase() != CallPagePhase::ended && handleBack()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CallPage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::BackButton) {
        if (handleBack())
            event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        const double y = event->position().y();
        _state->chromeViews().pullStarted(y);
        if (_state->chromeViews().pulling()) {
            // Taken, so the drag's moves come here.
            _pullFrom = y;
            event->accept();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void CallPage::mouseMoveEvent(QMouseEvent* event)
{
    if (_pullFrom) {
        const double y = event->position().y();
        _state->chromeViews().pullMoved(y - *_pullFrom);
        _pullFrom = y;
    }
    QWidget::mouseMoveEvent(event);
}

void CallPage::mouseReleaseEvent(QMouseEvent* event)
{
    if (_pullFrom) {
        _pullFrom.reset();
        _state->chromeViews().pullEnded();
    }
    QWidget::mouseReleaseEvent(event);
}

bool CallPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _frame && event->type() == QEvent::Resize)
        placeFrame();
    return QWidget::eventFilter(watched, event);
}

void CallPage::onFullscreenChanged()
{
    _reveal->setEnabled(_state->chromeViews().fullscreenActive());
}

void CallPage::showToast(const CallToast& toast)
{
    _toast = toast.message;
    _toastTimer.cancel();
    _toastTimer = _scheduler.singleShot(toast.durationMs, [this] {
        _toast.clear();
        refresh();
    });
    refresh();
}

void CallPage::showKnock(const CallKnockToast& toast)
{
    CallPageParticipants* participants = &_state->parts().participants();
    const PendingJoinRequest request = toast.request;
    JoinRequestRowInputs inputs;
    inputs.name = request.userName;
    inputs.userId = request.userId.isEmpty() ? std::nullopt : std::optional<QString>(request.userId);
    inputs.subtitle = request.userEmail;
    // The row goes once answered (a failure is told by the page's toast) or when the toast ends.
    QPointer<CallPage> self(this);
    auto answered = [self](QCoro::Task<void> answer) -> QCoro::Task<void> {
        co_await std::move(answer);
        if (self)
            self->dropKnock();
    };
    auto* row = new JoinRequestRow(
        inputs, [participants, request, answered] { return answered(participants->admitKnock(request)); },
        [participants, request, answered] { return answered(participants->denyKnock(request)); });
    row->setObjectName(toast.id);
    _view->setKnockRow(row);
    _knockTimer.cancel();
    _knockTimer = _scheduler.singleShot(toast.durationMs, [this] { dropKnock(); });
}

void CallPage::dropKnock()
{
    _knockTimer.cancel();
    _view->setKnockRow(nullptr);
}

void CallPage::refresh()
{
    if (_chatBeside)
        _chatBeside->sync();
    CallPageShown shown = callPageShown(*_state);
    if (shown.body != CallPageBody::black) {
        shown.notice = _notice;
        shown.toast = _toast;
    }
    const CallConnectionBannerInputs banner = _state->chromeViews().banner();
    _reconnecting->setReconnecting(banner.reconnecting, [this] { refresh(); });
    if (shown.body != CallPageBody::black && !shown.fullscreen)
        shown.banner = connectionBanner(banner, _reconnecting->allowed());
    _view->setShown(std::move(shown));
    syncDock();
    onFullscreenChanged();
    syncSidePanel();
    syncLiveViews();
    placeFrame();
    // After the frame: full screen ends once the stage is gone (the pinned person left).
    _afterFrame.cancel();
    _afterFrame = _scheduler.singleShot(0, [this] {
        _state->chromeViews().afterFrame(_state->callViews().stageShown());
    });
}

void CallPage::syncDock()
{
    const CallPageRecord& r = _state->record();
    CallPageMediaControls& media = _state->mediaControls();
    const CallPageAudio* audio = _state->parts().participants().audio();
    // A volume slider being dragged keeps its menu as it is; the drag's end rebuilds it.
    if (audio && audio->volumeDragging())
        return;
    QStringList seen;
    const auto flag = [](bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); };
    if (audio)
        seen << flag(audio->deafened()) << QString::number(audio->inputVolume())
             << QString::number(audio->outputVolume());
    seen << QString::number(static_cast<int>(_state->phase())) << flag(r.muted) << flag(r.videoOff)
         << flag(r.screenSharing) << flag(r.peopleOpen) << flag(r.chatOpen)
         << flag(_chatBeside && _chatBeside->toggleOffered())
         << QString::number(_chatBeside ? _chatBeside->chat().unread : 0);
    for (const CallDeviceKind kind : {CallDeviceKind::microphone, CallDeviceKind::camera, CallDeviceKind::speaker}) {
        const DevicePickerModel model = media.pickerModel(kind);
        seen << model.selectedId << flag(model.switching);
        for (const CallDeviceOption& option : model.options)
            seen << option.id << option.label;
        for (const DeviceMenuSwitch& item : model.switches)
            seen << item.label << flag(item.value);
    }
    const QString signature = seen.join(QChar(0x1F));
    // Rebuilt only on a change: the clock's tick leaves an open menu as it is.
    if (signature == _dockShown)
        return;
    _dockShown = signature;
    _view->setDockInputs(callPageDock(*_state, _chatBeside.get(), [this] { minimize(); }));
}

void CallPage::syncSidePanel()
{
    CallSidePanelKind kind = _state->chromeViews().sidePanel();
    // The chat is drawn here only when offered.
    if (kind == CallSidePanelKind::chat && !_chatBeside)
        kind = CallSidePanelKind::none;
    // The chat panel follows the room it shows.
    const std::optional<QString> chatRoom =
        kind == CallSidePanelKind::chat ? _chatBeside->panelRoomId() : std::optional<QString>();
    if (kind == CallSidePanelKind::chat && _panelKind == kind && chatRoom != _chatPanelRoom)
        _panelKind.reset();
    // The transcript panel stays empty until the session's row key arrives, then shows its lines.
    const std::optional<QString> session = _state->record().sessionPk;
    if (kind == CallSidePanelKind::transcript && _panelKind == kind && session != _transcriptSession)
        _panelKind.reset();
    if (_view->shown().body == CallPageBody::black)
        kind = CallSidePanelKind::none;
    if (_panelKind != kind) {
        delete _pane.data();
        delete _panel.data();
        _panelKind = kind;
        if (kind != CallSidePanelKind::none) {
            CallSidePanel* panel = nullptr;
            if (kind == CallSidePanelKind::people) {
                panel = CallPeoplePanel::inSidePanel(peopleInputs(), _scheduler);
                bindPeoplePanel(static_cast<CallPeoplePanel*>(panel->content()));
            } else if (kind == CallSidePanelKind::transcript) {
                _transcriptSession = session;
                const std::optional<QString> room = _state->record().callChatRoomId;
                QWidget* content = session && !session->isEmpty() && _transcriptPanel
                                       ? _transcriptPanel(*session, room)
                                       : nullptr;
                panel = new CallSidePanel(QStringLiteral("Transcript"), content ? content : new QWidget);
            } else {
                _chatPanelRoom = chatRoom;
                QWidget* content = chatRoom && _chatPanel ? _chatPanel(*chatRoom) : nullptr;
                panel = new CallSidePanel(QStringLiteral("Chat"), content ? content : new QWidget);
            }
            CallPageState* page = _state.get();
            connect(panel, &CallSidePanel::closeRequested, this, [page, kind] {
                if (kind == CallSidePanelKind::people)
                    page->toggleCallPeople();
                else if (kind == CallSidePanelKind::transcript)
                    page->toggleCallTranscript();
                else
                    page->update([](CallPageRecord& r) { r.chatOpen = false; });
            });
            _panel = panel;
            _pane = new ResizablePane(panel, PaneWidth::sidePanel(), _widths, _widths != nullptr, _frame);
            _pane->show();
        }
    }
    if (auto* people = _panel ? qobject_cast<CallPeoplePanel*>(_panel->content()) : nullptr)
        people->setInputs(peopleInputs());
}

CallPeoplePanelInputs CallPage::peopleInputs() const
{
    CallPageState* page = _state.get();
    CallPeoplePanelInputs inputs;
    inputs.roster = page->roster();
    CallPageParticipants& participants = page->parts().participants();
    const auto audioOf = [&participants](const CallPerson& person) -> std::optional<PeerAudio> {
        CallPageAudio* audio = participants.audio();
        if (person.isLocal || !audio)
            return std::nullopt;
        return audio->peerAudio(person.identity);
    };
    inputs.peerAudioFor = audioOf;
    inputs.controlsFor = [page, audioOf](const CallPerson& person) {
        CallPersonControls controls;
        controls.pinned = page->callViews().pinnedId() == person.identity;
        controls.peerAudio = audioOf(person);
        return controls;
    };
    inputs.ringing = participants.ringingPeople();
    inputs.onRing = [&participants](const ChatParticipant& person) {
        spawn(participants.ringPerson(person), "call people ring");
    };
    inputs.knocks = participants.pendingKnocks();
    inputs.knocksLoading = participants.knocksLoading();
    inputs.onAdmit = [&participants](PendingJoinRequest request) { return participants.admitKnock(std::move(request)); };
    inputs.onDeny = [&participants](PendingJoinRequest request) { return participants.denyKnock(std::move(request)); };
    for (const CallPerson& person : inputs.roster) {
        if (person.userId)
            inputs.excludeIds.insert(*person.userId);
    }
    if (participants.canInvite()) {
        inputs.actions.inviteEmails = [&participants](QStringList emails) {
            return participants.inviteEmails(std::move(emails));
        };
    }
    // One search function for the page's life: the results search again only when it changes.
    if (participants.canSearchPeople())
        inputs.search = _peopleSearch;
    inputs.meetingLink = page->record().meetingLink;
    inputs.actions.copyToClipboard = [](const QString& text) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            return false;
        clipboard->setText(text);
        return clipboard->text() == text;
    };
    return inputs;
}

void CallPage::bindPeoplePanel(CallPeoplePanel* people)
{
    CallPageState* page = _state.get();
    connect(people, &CallPeoplePanel::pinToggled, this,
            [page](const QString& identity) { page->callViews().pinParticipant(identity); });
    connect(people, &CallPeoplePanel::volumeChanged, this, [page](const QString& identity, int volume, bool save) {
        page->callViews().setPersonVolume(identity, volume, save);
    });
    connect(people, &CallPeoplePanel::mutedForMeChanged, this,
            [page](const QString& identity, bool muted) { page->callViews().setPersonMutedForMe(identity, muted); });
}

void CallPage::placeFrame()
{
    const QRect area = _frame->rect();
    CallPageChromeViews& chrome = _state->chromeViews();
    QRect column = area;
    if (_pane) {
        const double windowWidth = area.width();
        const bool covers = CallPageChromeViews::sidePanelCovers(windowWidth);
        _panel->setCovering(covers);
        _pane->setHandleActive(!covers && _widths);
        if (covers) {
            _pane->setGeometry(CallSidePanel::sheetGeometry(area));
        } else {
            const PaneWidth& pane = PaneWidth::sidePanel();
            const double width = _widths ? _widths->widthFor(pane, windowWidth, true)
                                         : pane.widthFor(std::nullopt, windowWidth);
            const int paneWidth = static_cast<int>(std::lround(width));
            column.setWidth(area.width() - paneWidth);
            _pane->setGeometry(area.right() + 1 - paneWidth, area.top(), paneWidth, area.height());
        }
        _pane->raise();
    }
    // Pulled down, the column follows the pointer and fades to one half at most.
    const int offset = static_cast<int>(std::lround(chrome.pullOffset()));
    _view->setGeometry(column.translated(0, offset));
    // The chips sit in the status bar on a wide window and on a line of their own under it on a
    // narrow one; the captions centred above the dock.
    if (_liveChips && _liveChips->isVisible()) {
        const QSize chips = _liveChips->sizeHint();
        const int top = _view->shown().banner == CallBannerKind::none ? 0 : 34;
        const bool narrow = CallPageChromeViews::sidePanelCovers(area.width());
        const QPoint at = narrow ? QPoint(16, top + 68)
                                 : QPoint(std::max(16, _view->width() - chips.width() - 72), top + 22);
        _liveChips->setGeometry(QRect(at, chips).intersected(_view->rect()));
        _liveChips->raise();
    }
    if (_captionsStrip && _captionsStrip->isVisible()) {
        const int width = std::min({CallCaptionsStrip::kMaxWidth, _view->width() - 32, 720});
        const int height = _captionsStrip->sizeHint().height();
        _captionsStrip->setGeometry((_view->width() - width) / 2, _view->height() - 112 - height, width, height);
        _captionsStrip->raise();
    }
    if (chrome.pulling()) {
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(_view->graphicsEffect());
        if (!fade) {
            fade = new QGraphicsOpacityEffect(_view);
            _view->setGraphicsEffect(fade);
        }
        fade->setOpacity(chrome.contentOpacity());
    } else if (_view->graphicsEffect()) {
        _view->setGraphicsEffect(nullptr);
    }
}

} // namespace tolvik
