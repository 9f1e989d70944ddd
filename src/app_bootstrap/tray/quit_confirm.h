#pragma once

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace tolvik {

class HostChannels;
class SystemTray;

// Asks in the main window whether to quit ("Quit Tolvik?", Quit or Cancel): true to quit. With no
// window to ask in, quitting goes ahead.
[[nodiscard]] QCoro::Task<bool> askToQuitTolvik(QWidget* window);

// The app's one orderly quit, wherever it is asked for (the tray's row, the window's Ctrl+Q): the
// tray's confirmation and stop, so a second ask while one is open does nothing; without a tray,
// the same question in `window`, then `end` (the app's shutdown; unset, the loop ends at once).
[[nodiscard]] QCoro::Task<void> quitTolvik(SystemTray* tray, QWidget* window, std::function<void()> end = {});

// Answers "tolvik/quit_control" "confirmQuit" with {"allowed": the answer}, asked in the window
// `window` gives (and brings forward) at the time.
void installQuitConfirmation(HostChannels& channels, std::function<QWidget*()> window);

} // namespace tolvik
