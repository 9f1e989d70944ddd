#pragma once

#include <QString>

namespace tolvik {

// Minutes (modulo 60) and two-digit seconds: "0:07", "12:30".
QString recordingElapsedText(int seconds);

} // namespace tolvik
