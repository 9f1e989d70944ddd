#pragma once

#include <QString>

namespace tolvik {

// Why a catch-up read runs; sent as "reason" by its member name. No reason
// given means no "reason" sent.
enum class SinceReason
{
    reconnect, // after a gateway reconnect
    resume,    // the app came back to the foreground
};

// The member's name: "reconnect", "resume".
QString sinceReasonName(SinceReason reason);

} // namespace tolvik
