#pragma once

class QWidget;

namespace tolvik {

class HostChannels;
class StateContainer;
class WindowHostChannels;

// Gives a top-level window (the main window, each sub-window) its own host channel endpoint: a
// child of the window over the process's channels, set on the window's StateContainer when it has
// one, with the floating-window plug-in registered on it. The main window comes first, so its
// endpoint is the one a sub-window's "restore call" reaches.
WindowHostChannels& attachWindowHostChannels(QWidget& window, HostChannels& process, StateContainer* state = nullptr);

} // namespace tolvik
