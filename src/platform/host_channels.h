#pragma once

#include "platform/host_channel_error.h"

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

namespace tolvik {

using Json = nlohmann::ordered_json;

// Named channels to the host platform ("tolvik/..."): a feature asks the host
// for something by channel, method and JSON arguments and gets JSON back.
// Platform layers install handlers for what they can answer; anything else is
// answered with HostChannelNotImplementedError.
class HostChannels
{
public:
    using Handler = std::function<QCoro::Task<Json>(QString method, Json args)>;

    HostChannels();
    virtual ~HostChannels();
    HostChannels(const HostChannels&) = delete;
    HostChannels& operator=(const HostChannels&) = delete;

    // Replaces any handler already set for the channel.
    void setHandler(const QString& channel, Handler handler);
    void removeHandler(const QString& channel);
    bool hasHandler(const QString& channel) const;
    QStringList channels() const;

    // Throws HostChannelError (or HostChannelNotImplementedError) on failure.
    [[nodiscard]] virtual QCoro::Task<Json> invoke(QString channel, QString method, Json args);

    // The other direction: what the host calls in the app. One app-side handler per channel; a
    // host living in this process (Linux) calls it through callApp.
    void setAppHandler(const QString& channel, Handler handler);
    void removeAppHandler(const QString& channel);
    bool hasAppHandler(const QString& channel) const;
    // The app's answer; no value when nothing in the app handles the channel.
    [[nodiscard]] QCoro::Task<Json> callApp(QString channel, QString method, Json args);

    // The process channels, with the Linux host's handlers installed on first use. Defined
    // beside the Linux host (platform/linux), which builds on this registry.
    static HostChannels& instance();
    // Tests install a fake for the process; nullptr restores the real one.
    static void setInstanceForTesting(HostChannels* channels);

private:
    QHash<QString, Handler> _handlers;
    QHash<QString, Handler> _appHandlers;
};

} // namespace tolvik
