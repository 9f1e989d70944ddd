#include "app_bootstrap/window/window_host_setup.h"

#include "floating_window/floating_window_plugin.h"
#include "platform/window_host_channels.h"
#include "providers/state/state_container.h"

#include <QWidget>

namespace tolvik {

WindowHostChannels& attachWindowHostChannels(QWidget& window, HostChannels& process, StateContainer* state)
{
    WindowHostChannels* endpoint = WindowHostChannels::of(&window);
    if (!endpoint) {
        endpoint = new WindowHostChannels(&window, process);
        FloatingWindowPlugin::registerWith(*endpoint);
    }
    if (state)
        state->setWindowHost(endpoint);
    return *endpoint;
}

} // namespace tolvik
