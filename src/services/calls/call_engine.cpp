#include "services/calls/call_engine.h"

#include "utils/prefs/preferences.h"

namespace tolvik {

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
