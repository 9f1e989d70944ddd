#include "providers/chat/composer_send_port.h"

namespace tolvik {
namespace {

ComposerSendPort*& composerSendPortSlot()
{
    static ComposerSendPort* port = nullptr;
    return port;
}

} // namespace

ComposerSendPort* ComposerSendPort::installed()
{
    return composerSendPortSlot();
}

void ComposerSendPort::install(ComposerSendPort* port)
{
    composerSendPortSlot() = port;
}

} // namespace tolvik
