#include "services/calls/call_engine.h"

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
    prefs.setInt(QString::fromLatin1(kKeyPrefix) + callKey, nowMs);
}

} // namespace tolvik
