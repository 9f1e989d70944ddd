#include "screens/calls/call_overlay_wrapper.h"

#include "core/calls/call_roster.h"
#include "providers/calls/call_page/call_page_engine.h"
#include "providers/calls/call_page/call_page_state.h"
#include "screens/calls/call_page.h"
#include "providers/calls/minimized_call_bubble_manager.h"
#include "utils/async/spawn.h"
#include "widgets/calls/pill/minimized_call_bubble.h"
#include "widgets/calls/pill/movable_call_pill.h"
#include "widgets/chat/composer/message_composer.h"
#include "widgets/ui/widget_of.h"
#include "widgets/wendo_bar/wendo_control_panel.h"

#include <QApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>

#include <utility>

namespace tolvik {

namespace {

constexpr int kOverlayPillMargin = 24;

// The hosted call's identity: a change of it is another call.
QString overlayCallKey(const CallStart& call)
{
    return call.sessionId + QLatin1Char('|') + call.room.id + QLatin1Char('|') + call.callKitUuid
        + (call.isOutgoingCall ? QStringLiteral("|out") : QStringLiteral("|in"));
}

} // namespace

QWidget* liveMeetingPill(std::optional<PillAnchor> anchor, std::function<void(PillAnchor)> onAnchor, QWidget* parent)
{
    Q_UNUSED(anchor);
    Q_UNUSED(onAnchor);
    auto* slot = new QWidget(parent);
    slot->setObjectName(QStringLiteral("liveMeetingPillSlot"));
    slot->setAttribute(Qt::WA_TransparentForMouseEvents);
    slot->setFixedSize(0, 0);
    return slot;
}

MinimizedCallBubbleInputs minimizedCallBubbleInputs(CallOverlayController& controller)
{
    const CallPillInfo& pill = controller.pill();
    const std::optional<CallStart>& call = controller.call();
    MinimizedCallBubbleInputs inputs;
    inputs.chatName = pill.chatName.value_or(QString());
    inputs.callType = call && call->video ? CallType::video : CallType::voice;
    inputs.muted = pill.muted;
    inputs.callDuration = pill.callDuration;
    inputs.mediaEngine = pill.mediaEngine;
    inputs.sessionId = call ? call->sessionId : QString();
    inputs.remoteParticipants = pill.remoteParticipants;
    inputs.participantCount = pill.participantCount;
    inputs.localVideoOff = pill.localVideoOff;
    inputs.localScreenSharing = pill.localScreenSharing;
    inputs.reconnecting = pill.reconnecting;
    return inputs;
}

CallOverlayWrapper::CallOverlayWrapper(QWidget* content, CallOverlayPorts ports, CallPageFactory pages,
                                       QWidget* parent)
    : QWidget(parent)
    , _content(content)
    , _controller(new CallOverlayController(std::move(ports), this))
    , _bubbles(std::make_unique<MinimizedCallBubbleManager>(*_controller))
    , _pages(std::move(pages))
{
    setObjectName(QStringLiteral("callOverlayWrapper"));
    if (_content)
        _content->setParent(this);
    connect(_controller, &CallOverlayController::changed, this, &CallOverlayWrapper::sync);
    showLiveMeetingSlot(true);
    placeChildren();
}

CallOverlayWrapper::~CallOverlayWrapper()
{
    qApp->removeEventFilter(this);
    disconnect(_controller, nullptr, this, nullptr);
    delete _page.data();
}

CallPage* CallOverlayWrapper::page() const { return _page.data(); }

MovableCallPill* CallOverlayWrapper::pill() const { return _pill.data(); }

MinimizedCallBubble* CallOverlayWrapper::bubble() const { return _bubble.data(); }

QWidget* CallOverlayWrapper::liveMeetingSlot() const { return _liveMeeting.data(); }

void CallOverlayWrapper::dropCall()
{
    // At once: the page's account is about to go.
    delete _page.data();
    _page = nullptr;
    _pageKey.clear();
    _controller->endCall();
}

void CallOverlayWrapper::retirePage()
{
    if (!_page)
        return;
    // Later: the page may be the one asking to close (its leave is still on the stack).
    CallPage* page = _page.data();
    _page = nullptr;
    _pageKey.clear();
    page->hide();
    page->deleteLater();
}

void CallOverlayWrapper::dropPill()
{
    if (!_pill)
        return;
    // Later: a press of the bubble's own buttons may be what removes it.
    MovableCallPill* pill = _pill.data();
    _pill = nullptr;
    _bubble = nullptr;
    qApp->removeEventFilter(this);
    pill->hide();
    pill->deleteLater();
}

void CallOverlayWrapper::showPill()
{
    MinimizedCallBubbleInputs inputs = minimizedCallBubbleInputs(*_controller);
    if (_bubble) {
        _bubble->setInputs(std::move(inputs));
    } else {
        // Inserted now: the bubble scales in.
        auto* bubble = new MinimizedCallBubble(std::move(inputs));
        // The controller's callbacks are read when pressed: the page installs them as it minimises.
        CallOverlayController* controller = _controller;
        connect(bubble, &MinimizedCallBubble::tapped, controller, [controller] {
            if (controller->pill().onTap)
                controller->pill().onTap();
        });
        connect(bubble, &MinimizedCallBubble::toggleMuteRequested, controller, [controller] {
            if (controller->pill().onToggleMute)
                controller->pill().onToggleMute();
        });
        connect(bubble, &MinimizedCallBubble::endRequested, controller, [controller] {
            if (controller->pill().onEndCall)
                controller->pill().onEndCall();
        });
        connect(bubble, &MinimizedCallBubble::toggleVideoRequested, controller,
                [controller] { spawn(controller->toggleVideoFromBubble(), "call bubble camera"); });
        auto* pill = new MovableCallPill(bubble, this);
        pill->setObjectName(QStringLiteral("minimizedCallPill"));
        pill->setSafeArea(QMargins(kOverlayPillMargin, kOverlayPillMargin, kOverlayPillMargin, kOverlayPillMargin));
        pill->setAnchor(_pillAnchor);
        pill->setKeepClear([this] { return composerRects(); });
        connect(pill, &MovableCallPill::anchorChanged, this, &CallOverlayWrapper::rememberAnchor);
        // Composers come, go and grow with the rooms shown: the pill moves out of their way.
        qApp->installEventFilter(this);
        _pill = pill;
        _bubble = bubble;
        pill->show();
    }
    _pill->raise();
}

void CallOverlayWrapper::rememberAnchor(PillAnchor anchor)
{
    _pillAnchor = anchor;
    if (_pill)
        _pill->setAnchor(anchor);
}

void CallOverlayWrapper::showLiveMeetingSlot(bool shown)
{
    if (!shown) {
        delete _liveMeeting.data();
        _liveMeeting = nullptr;
        return;
    }
    if (_liveMeeting)
        return;
    QPointer<CallOverlayWrapper> self(this);
    _liveMeeting = liveMeetingPill(_pillAnchor, [self](PillAnchor anchor) {
        if (self)
            self->rememberAnchor(anchor);
    }, this);
    _liveMeeting->show();
}

void CallOverlayWrapper::sync()
{
    const CallOverlayState state = _controller->state();
    const std::optional<CallStart>& call = _controller->call();
    if (state == CallOverlayState::none || !call) {
        // Page and pill go in the same pass.
        retirePage();
        dropPill();
        showLiveMeetingSlot(true);
        return;
    }
    const QString key = overlayCallKey(*call);
    if (_page && (key != _pageKey || _page->state().record().ended))
        retirePage();
    if (!_page && _pages) {
        CallPage* page = _pages(*call, *_controller);
        if (page) {
            page->setParent(this);
            _page = page;
            _pageKey = key;
            QPointer<CallPage> minimizing(page);
            connect(page, &CallPage::minimizeRequested, _controller, [this, minimizing] {
                if (minimizing)
                    minimizing->state().minimizeInto(*_controller);
            });
            connect(&page->state(), &CallPageState::changed, this, &CallOverlayWrapper::tellPill);
            // The registry's peer events of the hosted call rebuild its pill.
            QPointer<CallOverlayWrapper> self(this);
            followCallPageRemotes(page->state(), [self](const QString& sessionId) {
                if (self)
                    self->_bubbles->refreshRemotes(sessionId);
            });
            page->state().start();
        } else {
            // Nobody can host it (signed out): the surface does not stay up over nothing.
            _controller->endCall();
            return;
        }
    }
    showLiveMeetingSlot(false);
    const bool minimized = state == CallOverlayState::minimized;
    if (_page) {
        if (_page->state().record().minimized != minimized)
            _page->state().setMinimized(minimized);
        const bool wasHidden = _page->isHidden();
        // Offstage while minimised: kept alive, neither painted nor reached by input.
        _page->setVisible(!minimized);
        if (!minimized) {
            _page->raise();
            // The call takes the keys from whatever field held them.
            if (wasHidden)
                _page->setFocus(Qt::OtherFocusReason);
        }
    }
    if (minimized)
        showPill();
    else
        dropPill();
    placeChildren();
}

void CallOverlayWrapper::tellPill()
{
    // The pill follows the page only while it stands in for it.
    if (!_page || _controller->state() != CallOverlayState::minimized)
        return;
    CallPageState& state = _page->state();
    const CallPageRecord& r = state.record();
    CallPillUpdate change;
    change.chatName = state.callName();
    // While ringing out the pill keeps "Ringing..." until the call is joined.
    if (!r.outgoingRinging)
        change.callDuration = r.durationText;
    change.participantCount = countPresent(state.roster());
    change.muted = r.muted;
    change.localVideoOff = r.videoOff;
    change.localScreenSharing = r.screenSharing;
    change.reconnecting = r.joined && r.reconnecting;
    change.remoteParticipants = r.remotes;
    change.mediaEngine = state.engineBinding().engine();
    _bubbles->update(std::move(change));
}

QList<QRect> CallOverlayWrapper::composerRects() const
{
    QList<QRect> rects;
    if (!_content)
        return rects;
    const auto add = [&](const QWidget* widget) {
        if (widget->isVisible() && widget->width() > 0 && widget->height() > 0)
            rects << QRect(widget->mapTo(this, QPoint(0, 0)), widget->size());
    };
    for (const MessageComposer* composer : _content->findChildren<MessageComposer*>())
        add(composer);
    for (const WendoControlPanel* bar : _content->findChildren<WendoControlPanel*>())
        add(bar);
    return rects;
}

bool CallOverlayWrapper::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        break;
    default:
        return QWidget::eventFilter(watched, event);
    }
    QWidget* const widget = _pill && !_resettleDue ? widgetOf(watched) : nullptr;
    if (widget && (qobject_cast<MessageComposer*>(widget) || qobject_cast<WendoControlPanel*>(widget)) && _content
        && _content->isAncestorOf(widget)) {
        // Once the layout pass that moved it is over.
        _resettleDue = true;
        QTimer::singleShot(0, this, [this] {
            _resettleDue = false;
            if (_pill)
                _pill->resettle();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void CallOverlayWrapper::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void CallOverlayWrapper::placeChildren()
{
    if (_content)
        _content->setGeometry(rect());
    if (_page)
        _page->setGeometry(rect());
}

} // namespace tolvik
