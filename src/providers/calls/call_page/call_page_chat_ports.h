#pragma once

namespace tolvik {

class StateContainer;
struct CallPageWindowPorts;

// Fills what a call page takes from its window's chat state: the listed room of an id, opening a
// room, and sending a recorded voice message (uploaded first, then sent into the open room as an
// audio message; a failed upload or send throws). The container must outlive the ports' use; they
// do nothing once it is gone or signed out.
void addChatWindowPorts(CallPageWindowPorts& window, StateContainer& container);

} // namespace tolvik
