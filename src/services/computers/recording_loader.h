#pragma once

#include "core/computers/terminal_recording.h"
#include "services/backend/backend_json_client.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>

namespace tolvik {

class HttpTransport;

// Fetches one file of a recording by its address.
using RecordingDownload = std::function<QCoro::Task<QByteArray>(QUrl)>;

// Most inflated output one recording may hold, all parts together.
inline constexpr qint64 kMaxRecordingBytes = 256LL * 1024 * 1024;

// A plain GET through `transport` without the user's credentials: only http and https, and only
// public hosts or the backend's own, on every redirect hop. Any status but 200 fails with that
// status, "unavailable" and "Part of the recording could not be downloaded.".
[[nodiscard]] QCoro::Task<QByteArray> downloadRecordingFile(HttpTransport& transport, QUrl url);
// downloadRecordingFile over `transport`, which must outlive every load given it.
RecordingDownload recordingDownloads(HttpTransport& transport);

// The execution's transcript: its parts fetched at once, inflated off the main thread and joined
// in order, then the timing file. Fails with the first failing part, and with "Couldn't load this
// session's recording." ("too_large") past `maxBytes` of output.
[[nodiscard]] QCoro::Task<Recording> loadRecording(BackendJsonClient client, QString executionId,
                                                   RecordingDownload download, qint64 maxBytes = kMaxRecordingBytes);

// gzip data inflated, concatenated members included; throws past `limit` bytes of output or on
// data that is not gzip. `total` counts output shared with other parts of the same load.
QByteArray gunzipRecordingPart(const QByteArray& gzip, qint64 limit, std::atomic<qint64>* total = nullptr);

} // namespace tolvik
