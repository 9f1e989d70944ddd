#pragma once

#include <QString>
#include <QtGlobal>

namespace tolvik {

// Tracked minutes as the time chips show them: "45m", "2h", "2h 5m" (negative reads as 0).
QString formatTrackedDuration(qint64 minutes);

} // namespace tolvik
