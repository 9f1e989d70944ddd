#include "providers/navigation/pane_width_notifier.h"

#include "providers/navigation/synced_value_store.h"

#include <utility>

namespace tolvik {

std::optional<double> PaneWidthState::dragOf(const PaneWidth& pane) const
{
    return &pane == &PaneWidth::sidebar() ? sidebarDrag : sidePanelDrag;
}

const Json& PaneWidthState::storedOf(const PaneWidth& pane) const
{
    return &pane == &PaneWidth::sidebar() ? sidebarStored : sidePanelStored;
}

PaneWidthNotifier::PaneWidthNotifier(std::shared_ptr<SyncedValueStore> store)
    : StateNotifier([&] {
          PaneWidthState initial;
          if (store) {
              initial.sidePanelStored = store->value(PaneWidth::sidePanel().preferenceKey());
              initial.sidebarStored = store->value(PaneWidth::sidebar().preferenceKey());
          }
          return initial;
      }()),
      _store(std::move(store))
{
    if (_store)
        _unwatch = _store->watch([this] { reloadStored(); });
}

PaneWidthNotifier::~PaneWidthNotifier()
{
    if (_unwatch)
        std::exchange(_unwatch, nullptr)();
}

void PaneWidthNotifier::onDispose()
{
    if (_unwatch)
        std::exchange(_unwatch, nullptr)();
}

void PaneWidthNotifier::reloadStored()
{
    if (!_store)
        return;
    PaneWidthState next = state();
    next.sidePanelStored = _store->value(PaneWidth::sidePanel().preferenceKey());
    next.sidebarStored = _store->value(PaneWidth::sidebar().preferenceKey());
    setState(std::move(next));
}

double PaneWidthNotifier::widthFor(const PaneWidth& pane, double windowWidth, bool capped) const
{
    const PaneWidthState& s = state();
    std::optional<double> value = s.dragOf(pane);
    if (!value)
        value = pane.storedSlot(s.storedOf(pane), windowWidth);
    if (capped)
        return pane.widthFor(value, windowWidth);
    return value ? pane.clamp(*value, windowWidth) : pane.defaultFor(windowWidth);
}

void PaneWidthNotifier::setDragWidth(const PaneWidth& pane, std::optional<double> width, double windowWidth)
{
    if (width)
        width = pane.clamp(*width, windowWidth);
    update([&](const PaneWidthState& s) {
        PaneWidthState next = s;
        (&pane == &PaneWidth::sidebar() ? next.sidebarDrag : next.sidePanelDrag) = width;
        return next;
    });
}

void PaneWidthNotifier::save(const PaneWidth& pane, double width, double windowWidth)
{
    const double clamped = pane.clamp(width, windowWidth);
    PaneWidthState next = state();
    (&pane == &PaneWidth::sidebar() ? next.sidebarDrag : next.sidePanelDrag) = std::nullopt;
    Json& stored = &pane == &PaneWidth::sidebar() ? next.sidebarStored : next.sidePanelStored;
    const std::optional<double> current = pane.storedSlot(stored, windowWidth);
    const bool unchanged = current && *current == clamped;
    if (!unchanged) {
        stored = pane.withSlot(stored, windowWidth, clamped);
        if (_store)
            _store->setValue(pane.preferenceKey(), stored);
    }
    setState(std::move(next));
}

const Provider<PaneWidthNotifier> paneWidthProvider{"paneWidthProvider", [](StateContainer& c) {
    const std::optional<QString> userId = c.read(workspaceSourceProvider).state().userId;
    return std::make_unique<PaneWidthNotifier>(syncedValueStoreFor(c, userId));
}};

bool PaneWidthState::operator==(const PaneWidthState&) const = default;

} // namespace tolvik
