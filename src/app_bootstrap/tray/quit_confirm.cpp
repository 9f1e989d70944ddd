#include "app_bootstrap/tray/quit_confirm.h"

#include "app_bootstrap/tray/system_tray.h"
#include "platform/host_channels.h"
#include "widgets/panels/confirm_adaptive.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace tolvik {

QCoro::Task<bool> askToQuitTolvik(QWidget* window)
{
    if (!window)
        co_return true;
    ConfirmAdaptiveOptions options;
    co_return co_await confirmAdaptive(window, QStringLiteral("Quit Tolvik?"),
                                       QStringLiteral("Time tracking stops on this computer until Tolvik is open again."),
                                       QStringLiteral("Quit"), std::move(options));
}

QCoro::Task<void> quitTolvik(SystemTray* tray, QWidget* window, std::function<void()> end)
{
    if (tray) {
        co_await tray->quitFromTray();
        co_return;
    }
    // Awaited into a local: GCC 12 resumed a freed caller when this await was the if's condition.
    const bool quit = co_await askToQuitTolvik(window);
    if (!quit)
        co_return;
    if (end)
        end();
    else
        QCoreApplication::exit(0);
}

void installQuitConfirmation(HostChannels& channels, std::function<QWidget*()> window)
{
    channels.setHandler(QStringLiteral("tolvik/quit_control"), [window](QString method, Json) -> QCoro::Task<Json> {
        if (method != QLatin1String("confirmQuit"))
            throw HostChannelNotImplementedError(QStringLiteral("tolvik/quit_control"), method);
        // `window` brings the main window forward as it hands it over.
        QPointer<QWidget> shown(window ? window() : nullptr);
        const bool yes = co_await askToQuitTolvik(shown.data());
        co_return Json{{"allowed", yes}};
    });
}

} // namespace tolvik
