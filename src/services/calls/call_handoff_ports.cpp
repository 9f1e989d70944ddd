#include "services/calls/call_handoff_ports.h"

namespace tolvik {

CallHandoffPorts& CallHandoffPorts::installed()
{
    static CallHandoffPorts ports;
    return ports;
}

} // namespace tolvik
