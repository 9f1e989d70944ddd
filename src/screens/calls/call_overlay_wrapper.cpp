#include "screens/calls/call_overlay_wrapper.h"

#include "core/calls/call_roster.h"
#include "providers/calls/call_page/call_page_state.h"
#include "screens/calls/call_page.h"
#include "widgets/calls/call_page_pill.h"

#include <QPointer>
#include <QResizeEvent>

#include <algorithm>
#include <utility>

namespace tolvik {

namespace {

constexpr int kPillMargin = 24;

// The hosted call's identity: a change of it is another call.
QString callKey(const CallStart& call)
{
    return call.sessionId + QLatin1Char('|') + call.room.id + QLatin1Char('|') + call.callKitUuid
        + (call.isOutgoingCall ? QStringLiteral("|out") : QStringLiteral("|in"));
}

} // namespace

CallOverlayWrapper::CallOverlayWrapper(QWidget* content, CallOverlayPorts ports, CallPageFactory pages,
                                       QWidget* parent)
    : QWidget(parent)
    , _content(content)
    , _controller(new CallOverlayController(std::move(ports), this))
    , _pages(std::move(pages))
    , _pill(new CallPagePill(this))
{
    setObjectName(QStringLiteral("callOverlayWrapper"));
    if (_content)
        _content->setParent(this);
    _pill->hide();
    connect(_controller, &CallOverlayController::changed, this, &CallOverlayWrapper::sync);
    connect(_pill, &CallPagePill::moved, this, [this](QPoint topLeft) { _pillAnchor = topLeft; });
    connect(_pill, &CallPagePill::tapped, this, [this] {
        if (_controller->pill().onTap)
            _controller->pill().onTap();
        else
            _controller->restore();
    });
    connect(_pill, &CallPagePill::endRequested, this, [this] {
        if (_controller->pill().onEndCall)
            _controller->pill().onEndCall();
        else if (_page)
            _page->state().leave();
        else
            _controller->endCall();
    });
    placeChildren();
}

CallOverlayWrapper::~CallOverlayWrapper()
{
    disconnect(_controller, nullptr, this, nullptr);
    delete _page.data();
}

CallPage* CallOverlayWrapper::page() const { return _page.data(); }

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

void CallOverlayWrapper::sync()
{
    const CallOverlayState state = _controller->state();
    const std::optional<CallStart>& call = _controller->call();
    if (state == CallOverlayState::none || !call) {
        retirePage();
        _pill->hide();
        return;
    }
    const QString key = callKey(*call);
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
            page->state().start();
        } else {
            // Nobody can host it (signed out): the surface does not stay up over nothing.
            _controller->endCall();
            return;
        }
    }
    const bool minimized = state == CallOverlayState::minimized;
    if (_page) {
        if (_page->state().record().minimized != minimized)
            _page->state().setMinimized(minimized);
        const bool wasHidden = _page->isHidden();
        _page->setVisible(!minimized);
        if (!minimized) {
            _page->raise();
            // The call takes the keys from whatever field held them.
            if (wasHidden)
                _page->setFocus(Qt::OtherFocusReason);
        }
    }
    CallPillShown shown;
    shown.chatName = _controller->pill().chatName.value_or(_page ? _page->state().callName() : QString());
    shown.duration = _controller->pill().callDuration;
    shown.participantCount = _controller->pill().participantCount;
    shown.video = call->video;
    _pill->setShown(shown);
    // Placed before it shows: a pill that appears does not glide in from where it last was.
    if (_pill->isHidden())
        placeChildren();
    _pill->setVisible(minimized);
    if (minimized)
        _pill->raise();
    placeChildren();
}

void CallOverlayWrapper::tellPill()
{
    // The pill follows the page only while it stands in for it.
    if (!_page || _controller->state() != CallOverlayState::minimized)
        return;
    const CallPageState& state = _page->state();
    CallPillUpdate change;
    change.chatName = state.callName();
    // While ringing out the pill keeps "Ringing..." until the call is joined.
    if (!state.record().outgoingRinging)
        change.callDuration = state.record().durationText;
    change.participantCount = countPresent(state.roster());
    _controller->update(std::move(change));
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
    const QSize pill = _pill->sizeHint();
    QPoint at(width() - kPillMargin - pill.width(), height() - kPillMargin - pill.height());
    if (_pillAnchor) {
        // Kept where it was dragged, inside the window as it is now.
        at = QPoint(std::clamp(_pillAnchor->x(), 0, std::max(0, width() - pill.width())),
                    std::clamp(_pillAnchor->y(), 0, std::max(0, height() - pill.height())));
    }
    _pill->placeAt(QRect(at, pill));
}

} // namespace tolvik
