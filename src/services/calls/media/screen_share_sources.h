#pragma once

#include "models/calls/call_media.h"
#include "services/calls/media/call_media_client.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>

namespace tolvik {

// What can be shared, from the capturer's listing: entries without an id are
// skipped; screens are named "Screen <n>" by their place among the kept
// screens; windows by their trimmed title, a blank title left out; screens
// first, then windows, each in listing order.
QList<ScreenShareSource> screenShareSourcesFrom(const QList<MediaScreenShareListing>& listing);

// Runs `check`, and `request` when the check says no; traces the outcome under
// the call and answers whether capture is granted.
[[nodiscard]] QCoro::Task<bool> ensureScreenRecordingPermission(QString callId,
                                                                std::function<QCoro::Task<bool>()> check,
                                                                std::function<QCoro::Task<bool>()> request);

} // namespace tolvik
