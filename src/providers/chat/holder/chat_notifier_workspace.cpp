// The chat state holder's room list follows the active workspace.
#include "providers/chat/holder/chat_notifier.h"

#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"

#include <utility>

namespace tolvik {

void ChatNotifier::followActiveWorkspace()
{
    auto& active = _ref->read(activeWorkspaceTeamIdProvider);
    _followedWorkspaceId = active.state();
    listen(active, this, [this](const std::optional<QString>& next) {
        const std::optional<QString> previous = std::exchange(_followedWorkspaceId, next);
        // A list loaded before any workspace was known holds every room; it only needs
        // loading again when one workspace gives way to another.
        if (!previous || !next || previous == next || isDisposed() || !signedInUserId())
            return;
        if (_hooks.loadChatRooms)
            _hooks.loadChatRooms();
    });
}

} // namespace tolvik
