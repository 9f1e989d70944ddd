#include "floating_window/floating_window_plugin.h"

#include "floating_window/floating_window_layer.h"
#include "platform/window_host_channels.h"
#include "utils/logging/logging.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotimer.h>

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <optional>

namespace tolvik {

namespace {

// Written by the first registration only, read afterwards; all on the GUI thread.
struct FloatingMainEndpoint
{
    bool stored = false;
    QPointer<WindowHostChannels> endpoint;
};
FloatingMainEndpoint floatingMain;

void floatingLog(QtMsgType type, const QString& line)
{
    if (type == QtWarningMsg)
        logWarning("floating_window", line);
    else
        logInfo("floating_window", line);
}

QString floatingIdText(const std::optional<std::int64_t>& windowId)
{
    return windowId ? QString::number(*windowId) : QStringLiteral("nil");
}

std::optional<std::int64_t> floatingWindowId(const Json& args)
{
    if (!args.is_object())
        return std::nullopt;
    const auto entry = args.find("windowId");
    if (entry == args.end() || !entry->is_number_integer())
        return std::nullopt;
    return entry->get<std::int64_t>();
}

QCoro::Task<Json> floatingConfigure(QPointer<WindowHostChannels> endpoint, Json args)
{
    const std::optional<std::int64_t> windowId = floatingWindowId(args);
    // Answered from the next turn of the event loop, after the call itself has returned.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    QWidget* window = endpoint ? qobject_cast<QWidget*>(endpoint->window()) : nullptr;
    if (window)
        window = window->window();
    // Only the caller's own window, and only while it shows: the id sent never picks one.
    if (!window || !window->isVisible()) {
        floatingLog(QtWarningMsg, QStringLiteral("⚠️ [BriskoFloatingWindow] configureFloatingWindow: No window found for "
                                                 "this engine (windowId: %1). Not configuring any window to avoid "
                                                 "setting main window to floating.")
                                      .arg(floatingIdText(windowId)));
        co_return Json(false);
    }
    floatingLog(QtInfoMsg, QStringLiteral("🪟 [BriskoFloatingWindow] Found window for this engine (%1)")
                               .arg(floatingIdText(windowId)));
    FloatingWindowLayer::lift(*window);
    floatingLog(QtInfoMsg, QStringLiteral("✅ [BriskoFloatingWindow] Sub-window set to floating level and brought to "
                                          "front (main window unchanged)"));
    co_return Json(true);
}

QCoro::Task<Json> floatingAskMain(QPointer<WindowHostChannels> main, Json args)
{
    if (!main || !main->hasAppHandler(FloatingWindowPlugin::kRestoreChannel))
        throw HostChannelNotImplementedError(FloatingWindowPlugin::kRestoreChannel, FloatingWindowPlugin::kRestoreMethod);
    co_return co_await main->callApp(FloatingWindowPlugin::kRestoreChannel, FloatingWindowPlugin::kRestoreMethod,
                                     std::move(args));
}

QCoro::Task<Json> floatingRestoreCall(Json args)
{
    if (!floatingMain.endpoint) {
        floatingLog(QtWarningMsg, QStringLiteral("⚠️ [BriskoFloatingWindow] restore_call bridge: main messenger not set"));
        throw HostChannelError(QStringLiteral("-1"), QStringLiteral("main app messenger not available"));
    }
    // Sent at once (the task runs up to its first wait); the line follows the sending, not the answer.
    QCoro::Task<Json> answer = floatingAskMain(floatingMain.endpoint, std::move(args));
    floatingLog(QtInfoMsg, QStringLiteral("✅ [BriskoFloatingWindow] restore_call forwarded to main app"));
    co_return co_await std::move(answer);
}

} // namespace

void FloatingWindowPlugin::registerWith(WindowHostChannels& endpoint)
{
    if (!floatingMain.stored) {
        floatingMain.stored = true;
        floatingMain.endpoint = &endpoint;
        floatingLog(QtInfoMsg,
                    QStringLiteral("🪟 [BriskoFloatingWindow] Stored main app messenger for restore_call bridge"));
    }
    // The handler is this endpoint's instance: it knows only its own endpoint.
    endpoint.setHandler(kChannel, [self = QPointer<WindowHostChannels>(&endpoint)](QString method,
                                                                               Json args) -> QCoro::Task<Json> {
        if (method == u"configureFloatingWindow")
            co_return co_await floatingConfigure(self, std::move(args));
        if (method == u"requestRestoreCall")
            co_return co_await floatingRestoreCall(std::move(args));
        throw HostChannelNotImplementedError(kChannel, method);
    });
    floatingLog(QtInfoMsg, QStringLiteral("🪟 [BriskoFloatingWindow] Registered floating_window channel for this engine"));
}

WindowHostChannels* FloatingWindowPlugin::mainEndpoint()
{
    return floatingMain.endpoint.data();
}

void FloatingWindowPlugin::resetForTesting()
{
    floatingMain = FloatingMainEndpoint();
}

} // namespace tolvik
