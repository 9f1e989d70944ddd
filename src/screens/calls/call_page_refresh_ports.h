#pragma once

namespace tolvik {

class StateContainer;
struct CallPageWindowPorts;

// Fills the refreshes a call page's end asks of its window: the open room's messages, and the
// documents list and tasks that the call's analysis may change. They do nothing once the
// container is gone or signed out; failures are the end's to ignore.
void addRefreshWindowPorts(CallPageWindowPorts& window, StateContainer& container);

} // namespace tolvik
