#include "models/calls/call_engine.h"

#include "core/calls/call_id.h"
#include "models/chat/rooms/chat_room.h"
#include "utils/prefs/preferences.h"

namespace tolvik {

QCoro::Task<void> CallKitService::applyCallKitMute(QString, bool)
{
    co_return;
}

QCoro::Task<void> CallKitService::dismissLocally(QString)
{
    co_return;
}

QCoro::Task<void> CallKitService::setCallConnected(QString)
{
    co_return;
}

QCoro::Task<void> CallKitService::declineFromSystemUi(QString)
{
    co_return;
}

void CallKitService::triggerAddParticipants(QString) {}

bool CallKitService::handleChannelEvent(const QString&, const Json&)
{
    return false;
}

void SystemCallManager::onLocalIncomingCallAccepted(QString) {}

QCoro::Task<void> SystemCallManager::showIncomingCall(Json, bool, ChatRoom, CallInvitation, QList<ChatParticipant>,
                                                      QString)
{
    co_return;
}

std::optional<Json> SystemCallManager::consumePendingRejoin()
{
    return std::nullopt;
}

void SystemCallManager::clearPersistedCall() {}
void SystemCallManager::dismissIncomingCallBySession(QString) {}
void SystemCallManager::clearTrackedRing() {}
void SystemCallManager::resetCallScreenFlag() {}
void SystemCallManager::rememberCallOver(QString) {}

bool SystemCallManager::isCallOver(const QString&) const
{
    return false;
}

QString acceptSurfaceWire(AcceptSurface surface)
{
    switch (surface) {
    case AcceptSurface::inApp:
        return QStringLiteral("in_app");
    case AcceptSurface::notification:
        return QStringLiteral("notification");
    case AcceptSurface::callKit:
        return QStringLiteral("callkit");
    case AcceptSurface::lockScreen:
        return QStringLiteral("lock_screen");
    case AcceptSurface::deepLink:
        return QStringLiteral("deep_link");
    }
    return QStringLiteral("in_app");
}

QString acceptOutcomeName(AcceptOutcome::Kind kind)
{
    switch (kind) {
    case AcceptOutcome::Kind::joinable:
        return QStringLiteral("AcceptJoinable");
    case AcceptOutcome::Kind::failed:
        return QStringLiteral("AcceptFailed");
    case AcceptOutcome::Kind::abandoned:
        return QStringLiteral("AcceptAbandoned");
    case AcceptOutcome::Kind::alreadyClaimed:
        return QStringLiteral("AcceptAlreadyClaimed");
    }
    return QStringLiteral("AcceptAbandoned");
}

QString acceptFailureMessage(const std::optional<QString>& errorCode)
{
    if (errorCode == u"microphone_denied")
        return QStringLiteral("Microphone access is needed to answer a call");
    return QStringLiteral("Could not answer the call. Please try again.");
}

void CallAnswerCoordinator::abandon(QString) {}

bool CallAnswerCoordinator::isAccepting(const QString&) const
{
    return false;
}

QSet<QString> CallAnswerCoordinator::answeredWithin() const
{
    return {};
}

QCoro::Task<void> CallOverlayPresenter::showFullScreenCallOverlay(IncomingRing)
{
    co_return;
}

void CallOverlayPresenter::popIncomingCallRoute() {}

QCoro::Task<void> CallScreenNavigator::openAcceptedCallIn(bool video, QString callerId, QString callerName, Json media,
                                                          std::optional<QString> callerAvatarUrl,
                                                          std::optional<QString> callKitUuid, std::optional<ChatRoom>,
                                                          QList<ChatParticipant>)
{
    co_await openAcceptedCall(video, std::move(callerId), std::move(callerName), std::move(media),
                              std::move(callerAvatarUrl), std::move(callKitUuid));
}

void CallKitEndRouter::noteHandledElsewhere(QString) {}

CallEngine& CallEngine::installed()
{
    static CallEngine engine;
    return engine;
}

bool CallLiveness::isConfirmedDead(const Json& endedAt, const std::optional<QString>& status)
{
    if (!endedAt.is_null())
        return true;
    if (!status)
        return false;
    return *status == u"ended" || *status == u"cancelled" || *status == u"declined" || *status == u"missed"
           || *status == u"no_answer";
}

void CallShownRegistry::markShown(Preferences& prefs, const QString& callKey, qint64 nowMs)
{
    if (callKey.isEmpty())
        return;
    const QString id = CallId::canonical(callKey);
    if (!id.isEmpty())
        prefs.setInt(QString::fromLatin1(kKeyPrefix) + id, nowMs);
}

bool CallShownRegistry::wasRecentlyShown(Preferences& prefs, const QString& callKey, qint64 nowMs)
{
    const QString id = CallId::canonical(callKey);
    if (id.isEmpty())
        return false;
    const QString key = QString::fromLatin1(kKeyPrefix) + id;
    const std::optional<qint64> shownAt = prefs.getInt(key);
    if (!shownAt)
        return false;
    if (nowMs - *shownAt <= kWindowMs)
        return true;
    prefs.remove(key);
    return false;
}

} // namespace tolvik
