#pragma once

#include <QString>
#include <QtGlobal>

namespace tolvik {

// A running clock of whole seconds: "m:ss" under an hour, "h:mm:ss" from an hour; a negative
// count reads as 0.
QString formatClock(qint64 seconds);

} // namespace tolvik
