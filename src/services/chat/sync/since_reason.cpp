#include "services/chat/sync/since_reason.h"

namespace tolvik {

QString sinceReasonName(SinceReason reason)
{
    switch (reason) {
    case SinceReason::reconnect:
        return QStringLiteral("reconnect");
    case SinceReason::resume:
        return QStringLiteral("resume");
    }
    return QString();
}

} // namespace tolvik
