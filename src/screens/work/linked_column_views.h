#pragma once

#include "models/sharing/access_level.h"
#include "providers/linked_work/beside_chat.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace tolvik {

class StateContainer;

// The pages a linked column embeds belong to their own features, which in turn
// host linked columns; the window installs the builders here so the column
// does not depend on them.
struct LinkedColumnViews
{
    // The embedded view of an item, told how to go back; null shows an empty view.
    std::function<QWidget*(StateContainer& state, const LinkedColumnItem& item, const std::function<void()>& back)>
        content;
    // The access view of a page's column: the access tabs ("Linked work" runs `linkedWork`),
    // "Close access" (runs `close`) and the access panel of the target.
    std::function<QWidget*(StateContainer& state, const AccessTarget& target, std::function<void()> linkedWork,
                           std::function<void()> close)>
        accessView;
    // A room or thread opened as the selected chat.
    std::function<void(StateContainer& state, const LinkedColumnItem& item)> openChat;
    // A task's page as the item, told how to go back; the tasks feature, which sits above linked
    // work, installs it (installTaskEditorViews). None: a task item shows an empty view.
    std::function<QWidget*(StateContainer& state, const QString& taskId, std::function<void()> back)> taskPage;
};

extern const Provider<ValueNotifier<std::shared_ptr<const LinkedColumnViews>>> linkedColumnViewsProvider;

} // namespace tolvik
