#pragma once

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace tolvik {

class HostChannels;

// Asks in the main window whether to quit ("Quit Tolvik?", Quit or Cancel): true to quit. With no
// window to ask in, quitting goes ahead.
[[nodiscard]] QCoro::Task<bool> askToQuitTolvik(QWidget* window);

// Answers "tolvik/quit_control" "confirmQuit" with {"allowed": the answer}, asked in the window
// `window` gives (and brings forward) at the time.
void installQuitConfirmation(HostChannels& channels, std::function<QWidget*()> window);

} // namespace tolvik
