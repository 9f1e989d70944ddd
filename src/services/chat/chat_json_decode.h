#pragma once

#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

namespace tolvik {

// Answers longer than this are decoded on the CPU pool.
inline constexpr qsizetype kChatDecodeOffThreadChars = 65536;

// The decoded JSON of a text; over kChatDecodeOffThreadChars characters the
// decoding runs on the CPU pool. Fails with JsonFormatError on malformed text.
[[nodiscard]] QCoro::Task<Json> decodeJsonOffMainThread(QString text);

} // namespace tolvik
