#pragma once

#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>

namespace tolvik {

// Answers longer than this are decoded on a short-lived worker.
inline constexpr qsizetype kChatDecodeOffThreadChars = 65536;

// Runs `work` on a pooled worker thread and resumes with its result on the
// caller's thread. The one place chat picks its worker pool, so it can move
// to a shared CPU pool without touching the callers.
[[nodiscard]] QCoro::Task<Json> runChatWorker(std::function<Json()> work);

// The decoded JSON of a text; over kChatDecodeOffThreadChars characters the
// decoding runs on a worker. Fails with JsonFormatError on malformed text.
[[nodiscard]] QCoro::Task<Json> decodeJsonOffMainThread(QString text);

} // namespace tolvik
