#include "models/voice/recording_elapsed.h"

#include <algorithm>

namespace tolvik {

QString recordingElapsedText(int seconds)
{
    const int clamped = std::max(0, seconds);
    const int minutes = (clamped / 60) % 60;
    return QStringLiteral("%1:%2").arg(minutes).arg(clamped % 60, 2, 10, QLatin1Char('0'));
}

} // namespace tolvik
