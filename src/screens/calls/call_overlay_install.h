#pragma once

#include "providers/calls/call_page/call_page_ports.h"

#include <functional>

class QWidget;

namespace tolvik {

class CallOverlayWrapper;
class StateContainer;
struct CallNotice;
enum class CallNoticeClose;

// The window's call surface around `content`: a `CallOverlayWrapper` whose pages speak for the
// window's signed-in account (joins, reads and leaves through its call objects, media over
// `host.media`). A change of account ends the call and drops its page at once.
CallOverlayWrapper* installCallOverlay(QWidget* content, StateContainer& state, CallPageHostPorts host,
                                       std::function<void()> resetCallScreenFlag);

// A notice that stays until closed, on the snack bar of `content`'s window: its action reads
// action, the user's own close dismissed, another bar clearing it replaced; no bar host, or
// the host going, hidden.
[[nodiscard]] QCoro::Task<CallNoticeClose> showCallNotice(QWidget* content, CallNotice notice);

} // namespace tolvik
