#include "screens/calls/call_page.h"

#include "providers/calls/call_page/call_page_parts.h"
#include "providers/calls/call_page/call_page_state.h"
#include "utils/async/spawn.h"
#include "widgets/calls/join_request_row.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

namespace tolvik {

namespace {

QList<ChatParticipant> calleesOf(const CallPageState& state)
{
    const std::optional<QString> self = state.roster().isEmpty() ? std::nullopt : state.roster().first().userId;
    QList<ChatParticipant> others;
    for (const ChatParticipant& person : state.args().participants) {
        if (!self || person.id != *self)
            others.append(person);
    }
    return others;
}

// The callee of a direct call, else the room's name.
QString ringingName(const CallPageState& state)
{
    const QList<ChatParticipant> others = calleesOf(state);
    if (others.size() == 1)
        return others.first().name.trimmed();
    return state.callName().trimmed();
}

} // namespace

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
    CallPageShown shown;
    shown.title = state.callName();
    shown.status = r.callStatus;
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
        const QString name = ringingName(state);
        shown.portraitName = name;
        if (!r.calleeAlerting)
            shown.headline = QStringLiteral("Connecting...");
        else
            shown.headline = name.isEmpty() ? QStringLiteral("Ringing...")
                                            : QStringLiteral("Ringing ") + name + QStringLiteral("...");
        break;
    }
    case CallPagePhase::inCall:
        shown.body = CallPageBody::inCall;
        for (const CallPerson& person : roster) {
            CallPageTile tile;
            tile.key = person.key;
            tile.name = person.name;
            tile.isLocal = person.isLocal;
            tile.muted = person.muted;
            tile.speaking = person.speaking;
            tile.connecting = person.presence == CallPresence::connecting;
            shown.tiles.append(tile);
        }
        break;
    case CallPagePhase::waiting:
        shown.body = CallPageBody::waiting;
        shown.headline = QStringLiteral("Waiting for others to join...");
        shown.portraitName = roster.isEmpty() ? state.callName() : roster.first().name;
        break;
    }
    return shown;
}

CallPage::CallPage(std::unique_ptr<CallPageState> state, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), _state(std::move(state)), _scheduler(scheduler), _view(new CallPageView(this))
{
    setObjectName(QStringLiteral("callPage"));
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_view);
    CallPageState* page = _state.get();
    connect(_view, &CallPageView::muteToggled, this, [page] { page->toggleMute(); });
    connect(_view, &CallPageView::cameraToggled, this, [page] { page->toggleCamera(); });
    connect(_view, &CallPageView::leaveRequested, this, [page] { page->leave(); });
    connect(_view, &CallPageView::startCallRequested, this, [page] { page->startCallPressed(); });
    connect(_view, &CallPageView::minimizeRequested, this, &CallPage::minimizeRequested);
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
                [page](Qt::ApplicationState next) { page->appLifecycleChanged(appLifecycleOf(next)); });
        connect(app, &QCoreApplication::aboutToQuit, this, [page] { page->appLifecycleChanged(AppLifecycle::detached); });
    }
    refresh();
}

CallPage::~CallPage()
{
    _toastTimer.cancel();
    _knockTimer.cancel();
    // The view goes first: nothing it tells may reach the state being disposed.
    delete _view;
    _state->dispose();
}

void CallPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && _state->phase() != CallPagePhase::ended) {
        Q_EMIT minimizeRequested();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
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
    CallPageShown shown = callPageShown(*_state);
    if (shown.body != CallPageBody::black) {
        shown.notice = _notice;
        shown.toast = _toast;
    }
    _view->setShown(std::move(shown));
}

} // namespace tolvik
