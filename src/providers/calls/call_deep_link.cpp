#include "providers/calls/call_deep_link.h"

#include <utility>

namespace tolvik {

QString callDeepLinkPhaseName(CallDeepLinkAnswer::Phase phase)
{
    switch (phase) {
    case CallDeepLinkAnswer::Phase::idle:
        return QStringLiteral("idle");
    case CallDeepLinkAnswer::Phase::waitingForSignIn:
        return QStringLiteral("waitingForSignIn");
    case CallDeepLinkAnswer::Phase::asking:
        return QStringLiteral("asking");
    case CallDeepLinkAnswer::Phase::answering:
        return QStringLiteral("answering");
    case CallDeepLinkAnswer::Phase::done:
        return QStringLiteral("done");
    }
    return QString();
}

CallDeepLinkAnswer::CallDeepLinkAnswer(CallDeepLinkArgs args, CallDeepLinkPorts ports, QObject* parent)
    : QObject(parent)
    , _args(std::move(args))
    , _ports(std::move(ports))
{
}

CallDeepLinkAnswer::~CallDeepLinkAnswer()
{
    // The waits below resume at once: they must find this gone.
    _alive.invalidate();
    _userTimer.cancel();
    if (_userWait)
        Completer<std::optional<QString>>(*_userWait).complete(std::nullopt);
    if (_consent)
        Completer<bool>(*_consent).complete(false);
}

void CallDeepLinkAnswer::setPhase(Phase phase)
{
    if (_phase == phase)
        return;
    _phase = phase;
    Q_EMIT changed();
}

void CallDeepLinkAnswer::unmount()
{
    _mounted = false;
    // A card nobody sees gives no consent.
    decline();
}

// Completing resumes the answer at once, which drops the member: complete a copy.
void CallDeepLinkAnswer::accept()
{
    if (_consent)
        Completer<bool>(*_consent).complete(true);
}

void CallDeepLinkAnswer::decline()
{
    if (_consent)
        Completer<bool>(*_consent).complete(false);
}

void CallDeepLinkAnswer::signInChanged()
{
    if (!_userWait || !_ports.signedInUser)
        return;
    if (std::optional<QString> user = _ports.signedInUser())
        Completer<std::optional<QString>>(*_userWait).complete(std::move(user));
}

QCoro::Task<std::optional<QString>> CallDeepLinkAnswer::waitForUser()
{
    if (std::optional<QString> user = _ports.signedInUser ? _ports.signedInUser() : std::nullopt)
        co_return user;
    Completer<std::optional<QString>> wait;
    _userWait = wait;
    _userTimer = _ports.scheduler.singleShot(kSignInWaitMs, [wait]() mutable { wait.complete(std::nullopt); });
    const AliveGuard self = _alive.guard();
    std::optional<QString> user = co_await wait.task();
    if (self) {
        // Whichever came first: the rest is ignored.
        _userTimer.cancel();
        _userWait.reset();
    }
    co_return user;
}

QCoro::Task<void> CallDeepLinkAnswer::start()
{
    if (_busy)
        co_return;
    _busy = true;
    const AliveGuard self = _alive.guard();
    if (_ports.callShown && _ports.callShown(_args.sessionId)) {
        _busy = false;
        setPhase(Phase::done);
        if (_ports.popIfPossible)
            _ports.popIfPossible();
        co_return;
    }
    setPhase(Phase::waitingForSignIn);
    const std::optional<QString> user = co_await waitForUser();
    if (!self || !_mounted)
        co_return;
    if (!user) {
        setPhase(Phase::done);
        _ports.navigate(QStringLiteral("/auth"));
        co_return;
    }
    // A link is not consent: only this device's own ring for the call counts as the answer
    // being asked for; otherwise the card asks before the microphone goes live.
    if (!_ports.ring.presentsRing(_args.sessionId)) {
        setPhase(Phase::asking);
        Completer<bool> consent;
        _consent = consent;
        const bool accepted = co_await consent.task();
        if (!self)
            co_return;
        _consent.reset();
        if (!accepted) {
            _busy = false;
            setPhase(Phase::done);
            if (_mounted)
                _ports.navigate(QStringLiteral("/chats"));
            co_return;
        }
        if (!_mounted)
            co_return;
    }
    co_await answer();
}

QCoro::Task<void> CallDeepLinkAnswer::answer()
{
    const AliveGuard self = _alive.guard();
    setPhase(Phase::answering);
    _ports.ring.onLocalIncomingCallAccepted(_args.sessionId);
    const AcceptOutcome outcome = co_await _ports.answers.accept(_args.sessionId, AcceptSurface::deepLink, std::nullopt);
    if (!self)
        co_return;
    const CallDeepLinkArgs args = _args;
    if (!_mounted) {
        if (outcome.kind == AcceptOutcome::Kind::failed && _ports.showFailureNotice)
            _ports.showFailureNotice(outcome.errorCode);
        _busy = false;
        setPhase(Phase::done);
        co_return;
    }
    switch (outcome.kind) {
    case AcceptOutcome::Kind::abandoned:
    case AcceptOutcome::Kind::alreadyClaimed:
        _busy = false;
        setPhase(Phase::idle);
        co_return;
    case AcceptOutcome::Kind::failed:
        if (_ports.showUnavailable)
            co_await _ports.showUnavailable();
        if (!self)
            co_return;
        if (_mounted)
            _ports.navigate(QStringLiteral("/chats"));
        break;
    case AcceptOutcome::Kind::joinable:
        co_await _ports.navigator.openAcceptedCall(args.video, args.callerId, args.callerName, outcome.media,
                                                   args.callerAvatarUrl, std::nullopt);
        if (!self)
            co_return;
        break;
    }
    _busy = false;
    setPhase(Phase::done);
}

} // namespace tolvik
