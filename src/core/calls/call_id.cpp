#include "core/calls/call_id.h"

namespace tolvik {

QString CallId::canonical(const QString& callId)
{
    QString id = callId.toLower();
    if (id.startsWith(QLatin1String("call_")))
        id.remove(0, 5);
    return id;
}

} // namespace tolvik
