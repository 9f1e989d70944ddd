#include "platform/window_host_channels.h"

#include <nlohmann/json.hpp>

namespace tolvik {

WindowHostChannels::WindowHostChannels(QObject* window, HostChannels& process)
    : QObject(window), _window(window), _process(process)
{
    setObjectName(QStringLiteral("windowHostChannels"));
}

WindowHostChannels::~WindowHostChannels() = default;

QCoro::Task<Json> WindowHostChannels::invoke(QString channel, QString method, Json args)
{
    if (hasHandler(channel))
        co_return co_await HostChannels::invoke(std::move(channel), std::move(method), std::move(args));
    co_return co_await _process.invoke(std::move(channel), std::move(method), std::move(args));
}

WindowHostChannels* WindowHostChannels::of(const QObject* window)
{
    return window ? window->findChild<WindowHostChannels*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace tolvik
