#include "providers/chat/holder/chat_notifier.h"

#include "providers/chat/composer/composer_send_ops.h"

namespace tolvik {

void ChatNotifier::ComposerRoutingDeleter::operator()(ComposerRouting* part) const
{
    delete part;
}

ComposerRouting& ChatNotifier::composerRouting()
{
    if (!_composerRouting) {
        _composerRouting.reset(new ComposerRouting(*this));
        fillComposerStartHooks(*_composerRouting);
    }
    return *_composerRouting;
}

} // namespace tolvik
