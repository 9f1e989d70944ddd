#pragma once

#include <QString>

namespace tolvik {

// Why a catch-up read runs; sent on the wire by the member's name.
enum class SinceReason
{
    reconnect,
};

inline QString sinceReasonName(SinceReason reason)
{
    switch (reason) {
    case SinceReason::reconnect:
        return QStringLiteral("reconnect");
    }
    return QString();
}

// "SinceReason." followed by the name.
inline QString sinceReasonText(SinceReason reason)
{
    return QStringLiteral("SinceReason.") + sinceReasonName(reason);
}

} // namespace tolvik
