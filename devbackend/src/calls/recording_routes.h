#pragma once

#include "json_util.h"

#include <QByteArray>
#include <QString>

namespace tolvik::devbackend {

class Store;

// Test switch: the transcript route answers `answer` as it is for this execution, or, when it
// holds an integer "status", that status with its "message" (410 for a recording gone for good).
void standInSetRecordingAnswer(Store& store, const QString& executionId, const Json& answer);
// Keeps `bytes` (already gzip when the test wants them readable) under a fresh token; the
// address is the path after the host, "/recordings/<token>".
QString standInPutRecordingFile(Store& store, const QString& executionId, const QByteArray& bytes);
// gzip of `bytes`, as the recording files are kept.
QByteArray standInGzip(const QByteArray& bytes);

} // namespace tolvik::devbackend
