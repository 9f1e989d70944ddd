#pragma once

#include "platform/host_channel_error.h"

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>

namespace tolvik {

using Json = nlohmann::ordered_json;

// The multi-window facility as one window sees it: sub-windows made from a configuration,
// each with its own controller channel, and named window channels between the windows.
// Values cross only as JSON text (the standard message values: null, flags, numbers, texts,
// lists, string-keyed maps), never as shared objects, so a window may later live in another
// process without a change of protocol. Calls fail with HostChannelError; a call whose other
// side has no handler fails with the code kUnregistered.
class WindowChannel
{
public:
    using Handler = std::function<QCoro::Task<Json>(QString method, Json args)>;

    static inline const QString kUnregistered = QStringLiteral("CHANNEL_UNREGISTERED");

    virtual ~WindowChannel() = default;

    // A new sub-window whose app is chosen by `arguments` (its role, such as
    // "tolvik.tracker_window"); hidden at launch when asked. Answers its window id.
    [[nodiscard]] virtual QCoro::Task<qint64> createWindow(QString arguments, bool hiddenAtLaunch) = 0;
    // The ids of every open sub-window.
    [[nodiscard]] virtual QCoro::Task<QList<qint64>> windowIds() = 0;
    [[nodiscard]] virtual QCoro::Task<void> hideWindow(qint64 windowId) = 0;
    // A call on a sub-window's controller channel.
    [[nodiscard]] virtual QCoro::Task<Json> invokeWindow(qint64 windowId, QString method, Json args) = 0;
    // The handler of a sub-window's own controller channel (set by the sub-window's app).
    virtual void setWindowHandler(qint64 windowId, Handler handler) = 0;

    // Named channels, unidirectional: one window registers the only handler, the others call it.
    virtual void setHandler(const QString& channel, Handler handler) = 0;
    virtual void removeHandler(const QString& channel) = 0;
    [[nodiscard]] virtual QCoro::Task<Json> invoke(QString channel, QString method, Json args) = 0;
};

// Whether a failure is a channel error with the code "CHANNEL_UNREGISTERED".
bool isChannelUnregistered(const std::exception& failure);

} // namespace tolvik
