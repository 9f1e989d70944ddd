#include "app_bootstrap/window/sub_windows.h"

#include "providers/state/state_container.h"
#include "utils/json/json.h"
#include "platform/linux/x11_window_hints.h"

#include <QWindow>

#include <stdexcept>

namespace tolvik {

SubWindowManager::SubWindowManager(WindowOwners owners, QObject* parent)
    : QObject(parent), _owners(owners), _lost([](QWidget& window) {
          QWindow* handle = window.windowHandle();
          return handle && X11WindowHints::lost(*handle);
      })
{
}

void SubWindowManager::dropLost()
{
    if (!_lost)
        return;
    QList<QWidget*> lost;
    for (const auto& [id, window] : _windows)
        if (window.widget && _lost(*window.widget))
            lost.append(window.widget.data());
    // Deleting forgets the window (its destroyed signal) and tells windowGone.
    for (QWidget* widget : lost)
        delete widget;
}

SubWindowManager::~SubWindowManager()
{
    // The windows go first, while their containers are still there for them.
    for (auto& [id, window] : _windows) {
        window.handler = {};
        if (window.widget) {
            QObject::disconnect(window.widget, nullptr, this, nullptr);
            delete window.widget.data();
        }
    }
    _windows.clear();
}

void SubWindowManager::registerApp(const QString& arguments, App app)
{
    _apps.insert(arguments, std::move(app));
}

Json SubWindowManager::acrossBoundary(const Json& value)
{
    std::optional<Json> read = parseJson(QByteArrayView(toJsonBytes(value)));
    return read ? std::move(*read) : Json();
}

QCoro::Task<qint64> SubWindowManager::createWindow(QString arguments, bool hiddenAtLaunch)
{
    co_return makeWindow(arguments, hiddenAtLaunch);
}

qint64 SubWindowManager::makeWindow(const QString& arguments, bool hiddenAtLaunch)
{
    const auto app = _apps.constFind(arguments);
    if (app == _apps.constEnd())
        throw HostChannelError(QStringLiteral("UNKNOWN_WINDOW_ROLE"), QStringLiteral("No sub-window app for ") + arguments);
    const qint64 id = _nextId++;
    Window& window = _windows[id];
    window.arguments = arguments;
    window.state = _owners.process ? std::make_unique<StateContainer>(_owners) : std::make_unique<StateContainer>();
    auto* widget = new QWidget();
    widget->setObjectName(QStringLiteral("subWindow"));
    widget->setProperty("subWindowId", id);
    window.widget = widget;
    connect(widget, &QObject::destroyed, this, [this, id] { forget(id); });
    // The window's app starts on a later turn, as an engine of its own would: its creator has
    // the window's id before the app's first call arrives.
    QMetaObject::invokeMethod(
        this,
        [this, id, start = *app, hiddenAtLaunch] {
            const auto found = _windows.find(id);
            if (found == _windows.end() || !found->second.widget)
                return;
            SubWindowContext context{id, *found->second.widget, *found->second.state, *this};
            start(context);
            if (!hiddenAtLaunch && found->second.widget)
                found->second.widget->show();
        },
        Qt::QueuedConnection);
    Q_EMIT windowCreated(id);
    return id;
}

QCoro::Task<QList<qint64>> SubWindowManager::windowIds()
{
    dropLost();
    QList<qint64> ids;
    for (const auto& [id, window] : _windows)
        if (window.widget)
            ids.append(id);
    co_return ids;
}

QCoro::Task<void> SubWindowManager::hideWindow(qint64 windowId)
{
    QWidget* widget = windowOf(windowId);
    if (!widget)
        throw HostChannelError(kUnregistered, QStringLiteral("No window ") + QString::number(windowId));
    widget->hide();
    co_return;
}

QCoro::Task<Json> SubWindowManager::call(Handler handler, QString method, Json args)
{
    Json sent = acrossBoundary(args);
    Json answer;
    try {
        answer = co_await handler(std::move(method), std::move(sent));
    } catch (const HostChannelError&) {
        throw;
    } catch (const std::exception& failure) {
        // Only text crosses: the other side's failure arrives as a channel error.
        throw HostChannelError(QStringLiteral("ERROR"), QString::fromUtf8(failure.what()));
    }
    co_return acrossBoundary(answer);
}

QCoro::Task<Json> SubWindowManager::invokeWindow(qint64 windowId, QString method, Json args)
{
    dropLost();
    const auto found = _windows.find(windowId);
    if (found == _windows.end() || !found->second.widget || !found->second.handler)
        throw HostChannelError(kUnregistered, QStringLiteral("No handler on window ") + QString::number(windowId));
    co_return co_await call(found->second.handler, std::move(method), std::move(args));
}

void SubWindowManager::setWindowHandler(qint64 windowId, Handler handler)
{
    const auto found = _windows.find(windowId);
    if (found != _windows.end())
        found->second.handler = std::move(handler);
}

void SubWindowManager::setHandler(const QString& channel, Handler handler)
{
    _channels.insert(channel, std::move(handler));
}

void SubWindowManager::removeHandler(const QString& channel)
{
    _channels.remove(channel);
}

QCoro::Task<Json> SubWindowManager::invoke(QString channel, QString method, Json args)
{
    const auto found = _channels.constFind(channel);
    if (found == _channels.constEnd())
        throw HostChannelError(kUnregistered, QStringLiteral("No handler on ") + channel);
    co_return co_await call(*found, std::move(method), std::move(args));
}

QWidget* SubWindowManager::windowOf(qint64 windowId) const
{
    const auto found = _windows.find(windowId);
    return found == _windows.end() ? nullptr : found->second.widget.data();
}

StateContainer* SubWindowManager::stateOf(qint64 windowId) const
{
    const auto found = _windows.find(windowId);
    return found == _windows.end() || !found->second.widget ? nullptr : found->second.state.get();
}

QString SubWindowManager::argumentsOf(qint64 windowId) const
{
    const auto found = _windows.find(windowId);
    return found == _windows.end() ? QString() : found->second.arguments;
}

void SubWindowManager::forget(qint64 windowId)
{
    const auto found = _windows.find(windowId);
    if (found == _windows.end())
        return;
    // The container may hold what the app made for the window: it goes after the widget.
    std::unique_ptr<StateContainer> state = std::move(found->second.state);
    _windows.erase(found);
    state.reset();
    Q_EMIT windowGone(windowId);
}

} // namespace tolvik
