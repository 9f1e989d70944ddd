#include "screens/incoming_call/incoming_call_screen.h"

#include "models/calls/incoming_call_texts.h"
#include "providers/calls/call_steps.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "widgets/calls/incoming_call_views.h"

#include <QMetaMethod>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

namespace tolvik {

IncomingCallFacts incomingCallFactsOf(const IncomingRing& ring, const QString& selfId)
{
    IncomingCallFacts facts;
    facts.callerId = ring.invitation.callerId;
    facts.callerName = ring.invitation.callerName;
    facts.callerAvatar = ring.invitation.callerAvatar;
    facts.callTitle = ring.invitation.callTitle;
    facts.video = ring.video;
    if (!ring.roomName.isEmpty())
        facts.roomName = ring.roomName;
    facts.directRoom = ring.directRoom;
    facts.participants = ring.participants;
    facts.selfId = selfId;
    facts.teamName = ring.teamName;
    facts.holdsActiveCall = ring.heldSessionId.has_value();
    return facts;
}

IncomingCallScreen::IncomingCallScreen(IncomingRing ring, bool cardForm, std::shared_ptr<IncomingRingActions> actions,
                                       QString selfId, QWidget* parent)
    : QWidget(parent), _ring(std::move(ring)), _cardForm(cardForm), _actions(std::move(actions)),
      _selfId(std::move(selfId))
{
    setObjectName(QStringLiteral("incomingCallScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    render();
}

IncomingCallScreen::~IncomingCallScreen()
{
    _alive.invalidate();
}

void IncomingCallScreen::render()
{
    const IncomingCallFacts facts = incomingCallFactsOf(_ring, _selfId);
    const IncomingCallTexts texts = incomingCallTexts(facts);
    if (_cardForm) {
        if (!_card) {
            _card = new IncomingCallCard(this);
            layout()->addWidget(_card);
            connect(_card, &IncomingCallCard::acceptRequested, this, &IncomingCallScreen::acceptCall);
            connect(_card, &IncomingCallCard::declineRequested, this, [this] {
                if (_answering)
                    cancelAnswer();
                else
                    declineCall();
            });
        }
        // While an answer is in flight the card says so, its Decline gives the answer up and Accept goes.
        IncomingCardInputs card;
        card.callerName = facts.callerName;
        card.callerId = facts.callerId;
        if (!texts.avatarUrl.isEmpty())
            card.avatarUrl = texts.avatarUrl;
        card.fromText = texts.roomTitle;
        card.groupMarker = texts.roomTitle.has_value() && !texts.roomTitle->isEmpty();
        card.status = incomingCardStatus(texts.group, _answering);
        card.withAccept = !_answering;
        _card->setInputs(std::move(card));
        return;
    }
    if (_answering) {
        if (_full) {
            _full->hide();
            _full->deleteLater();
            _full = nullptr;
        }
        if (!_connecting) {
            _connecting = new CallConnectingView(facts.callerName, facts.callerId, texts.avatarUrl, facts.video,
                                                 texts.workspaceSubtitle, this);
            layout()->addWidget(_connecting);
            connect(_connecting, &CallConnectingView::cancelRequested, this, &IncomingCallScreen::cancelAnswer);
        }
        return;
    }
    if (_connecting) {
        _connecting->hide();
        _connecting->deleteLater();
        _connecting = nullptr;
    }
    if (!_full) {
        _full = new IncomingCallFullView(this);
        layout()->addWidget(_full);
        connect(_full, &IncomingCallFullView::acceptRequested, this, &IncomingCallScreen::acceptCall);
        connect(_full, &IncomingCallFullView::declineRequested, this, &IncomingCallScreen::declineCall);
    }
    _full->setRing(facts);
}

void IncomingCallScreen::acceptCall()
{
    if (_answering)
        return;
    // Answered from a notification action: that answer runs elsewhere.
    if (JsonRead::text(_ring.payload, "action") == u"answer") {
        popSelf();
        return;
    }
    _answering = true;
    render();
    spawn(runAccept(), "answer an incoming call");
}

QCoro::Task<void> IncomingCallScreen::runAccept()
{
    const AliveGuard alive = _alive.guard();
    QPointer<IncomingCallScreen> self(this);
    std::optional<QString> failure;
    AcceptOutcome outcome;
    try {
        std::function<bool()> stillWanted = [self] { return self && !self->isHidden(); };
        auto accept = _actions->accept(_ring, std::move(stillWanted));
        outcome = co_await std::move(accept);
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    if (!alive || !self)
        co_return;
    if (failure) {
        CallTraceOptions options;
        options.callId = _ring.sessionId;
        options.fields["detail"] = failure->toStdString();
        traceCallStep(QStringLiteral("media"), QStringLiteral("accepting the call threw"), std::move(options));
        flushCallSteps(true);
        Q_EMIT messageRequested(QStringLiteral("Failed to join call: ") + *failure);
        if (!popSelf()) {
            _answering = false;
            render();
        }
        co_return;
    }
    if (outcome.kind == AcceptOutcome::Kind::alreadyClaimed) {
        popSelf();
    } else if (outcome.kind == AcceptOutcome::Kind::failed) {
        if (!popSelf()) {
            _answering = false;
            render();
        }
    }
}

void IncomingCallScreen::declineCall()
{
    _actions->decline(_ring.sessionId);
}

void IncomingCallScreen::cancelAnswer()
{
    _actions->cancelAnswer(_ring.sessionId);
    if (!popSelf()) {
        _answering = false;
        render();
    }
}

bool IncomingCallScreen::popSelf()
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&IncomingCallScreen::closeRequested)))
        return false;
    Q_EMIT closeRequested();
    return true;
}

} // namespace tolvik
