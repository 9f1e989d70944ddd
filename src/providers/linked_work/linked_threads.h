#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

struct ChatRoom;

template <typename T>
class Computed;

// Whether linked work can be shown beside a page: the feature policy's decision for it.
extern const Computed<bool> linkedWorkAvailableProvider;

// Threads about a page that open in the linked work beside it; a scope can
// replace them (screens/linked_work `linkedThreadCallsOver` gives the window's).
struct LinkedThreadCalls
{
    // A pending private thread under the page's room with the own assistant
    // seated and `hint` as its composer's hint; none without a signed-in user,
    // an assistant or a room. None until the window installs its calls.
    std::function<QCoro::Task<std::optional<ChatRoom>>(QString pageId, QString hint)> startPrivateWendoThread;
    // Closes the secondary page pane and shows the room in the chat rail
    // (nothing until the window installs its calls).
    std::function<void(const ChatRoom& room)> openLinkedThread;
    bool operator==(const LinkedThreadCalls&) const { return true; }
};
extern const Provider<ValueNotifier<LinkedThreadCalls>> linkedThreadCallsProvider;

} // namespace tolvik
