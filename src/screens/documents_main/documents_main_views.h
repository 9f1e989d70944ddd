#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QList>

#include <functional>
#include <memory>

class QWidget;

namespace tolvik {

class StateContainer;

// The library's views the documents screen shows as its main view, which the library (ranked above
// the documents) installs: installDocumentsMainViews. None installed: an empty view.
struct DocumentsMainViews
{
    // `headerActionsChanged` runs when the photos' header actions would read otherwise.
    std::function<QWidget*(StateContainer& state, std::function<void()> headerActionsChanged)> photos;
    std::function<QWidget*(StateContainer& state)> meetings;
    std::function<QWidget*(StateContainer& state)> recordings;
    // The header's actions over the photos, and over the meetings (`wide`: the window is).
    std::function<QList<QWidget*>(StateContainer& state)> photosHeaderActions;
    std::function<QList<QWidget*>(StateContainer& state, bool wide)> meetingsHeaderActions;
};

extern const Provider<ValueNotifier<std::shared_ptr<const DocumentsMainViews>>> documentsMainViewsProvider;

} // namespace tolvik
