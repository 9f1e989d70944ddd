#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "screens/work/linked_column_page.h"

#include <functional>
#include <memory>

namespace tolvik {

class LinkedColumnController;
class StateContainer;
struct Document;

// The linked column of a document page (its linked work, `stored` while the document is on the
// server), which the window's root installs from the linked work; none: the page has no column.
using DocumentPageLinkedColumnBuilder = std::function<LinkedColumnPageConfig(
    StateContainer& state, const Document& document, bool stored, LinkedColumnController* controller)>;

extern const Provider<ValueNotifier<std::shared_ptr<const DocumentPageLinkedColumnBuilder>>>
    documentPageLinkedColumnProvider;

} // namespace tolvik
