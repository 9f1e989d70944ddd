#include "platform/host_channels.h"

#include <nlohmann/json.hpp>

#include <QStringList>

namespace tolvik {

HostChannelError::HostChannelError(QString code, QString message, nlohmann::ordered_json details)
    : std::runtime_error(QString(code + QStringLiteral(": ") + message).toStdString())
    , _code(std::move(code))
    , _message(std::move(message))
    , _details(std::make_shared<const nlohmann::ordered_json>(std::move(details)))
{
}

HostChannelError::HostChannelError(QString code, QString message)
    : HostChannelError(std::move(code), std::move(message), nlohmann::ordered_json())
{
}

HostChannelNotImplementedError::HostChannelNotImplementedError(const QString& channel, const QString& method)
    : HostChannelError(QStringLiteral("not_implemented"),
                       QStringLiteral("%1.%2 is not implemented on this platform").arg(channel, method))
    , _channel(channel)
    , _method(method)
{
}

HostChannels::HostChannels() = default;
HostChannels::~HostChannels() = default;

void HostChannels::setHandler(const QString& channel, Handler handler)
{
    _handlers.insert(channel, std::move(handler));
}

void HostChannels::removeHandler(const QString& channel)
{
    _handlers.remove(channel);
}

bool HostChannels::hasHandler(const QString& channel) const
{
    return _handlers.contains(channel);
}

QStringList HostChannels::channels() const
{
    QStringList names = _handlers.keys();
    names.sort();
    return names;
}

QCoro::Task<Json> HostChannels::invoke(QString channel, QString method, Json args)
{
    const auto it = _handlers.constFind(channel);
    if (it == _handlers.constEnd())
        throw HostChannelNotImplementedError(channel, method);
    // Copy the handler: it may replace or remove itself while it runs.
    Handler handler = it.value();
    co_return co_await handler(std::move(method), std::move(args));
}

void HostChannels::setAppHandler(const QString& channel, Handler handler)
{
    if (handler)
        _appHandlers.insert(channel, std::move(handler));
    else
        _appHandlers.remove(channel);
}

void HostChannels::removeAppHandler(const QString& channel)
{
    _appHandlers.remove(channel);
}

bool HostChannels::hasAppHandler(const QString& channel) const
{
    return _appHandlers.contains(channel);
}

QCoro::Task<Json> HostChannels::callApp(QString channel, QString method, Json args)
{
    const auto it = _appHandlers.constFind(channel);
    if (it == _appHandlers.constEnd())
        co_return Json();
    // A copy: the handler may be replaced while this call runs.
    Handler handler = it.value();
    co_return co_await handler(std::move(method), std::move(args));
}

} // namespace tolvik
