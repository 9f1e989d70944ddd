#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>

namespace tolvik {

class ComposerRouter;
class PulseSourcesButtons;
class StateContainer;
struct ComposerSent;

// Sends a text of the buttons to the user's own assistant.
using PulseAskSend = std::function<QCoro::Task<ComposerSent>(QString text)>;

// The account's composer router of `state`'s window.
PulseAskSend pulseAskThroughRouter(StateContainer& state);

// Wires the buttons: a tap marks its text as being sent, sends it, opens the assistant's room and
// clears the mark; a send that fails (now or later) says "Couldn't reach Wendo. Please retry.".
void bindPulseSourcesButtons(PulseSourcesButtons* buttons, PulseAskSend send);

} // namespace tolvik
