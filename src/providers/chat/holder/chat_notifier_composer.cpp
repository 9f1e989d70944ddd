#include "providers/chat/holder/chat_notifier.h"

#include "providers/chat/composer/composer_send_ops.h"
#include "providers/state/state_container.h"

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
        const ComposerHooksFill fill = _ref->read(composerHooksFillProvider).state();
        if (fill.fill)
            fill.fill(_composerRouting->hooks());
    }
    return *_composerRouting;
}

} // namespace tolvik
