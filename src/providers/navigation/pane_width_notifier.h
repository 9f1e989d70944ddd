#pragma once

#include "core/layout/pane_width.h"
#include "providers/features/workspace_source.h"
#include "providers/navigation/synced_value_store.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/json/json.h"

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

// The two panes' live drag widths and stored preference objects.
struct PaneWidthState
{
    std::optional<double> sidePanelDrag;
    std::optional<double> sidebarDrag;
    Json sidePanelStored;
    Json sidebarStored;

    std::optional<double> dragOf(const PaneWidth& pane) const;
    const Json& storedOf(const PaneWidth& pane) const;
    // Defaulted in the .cpp: comparing Json members is slow to compile in every includer.
    bool operator==(const PaneWidthState&) const;
};

// Pane widths of one window: the drag width every view of a pane follows
// while its handle is dragged, and the widths stored per window class
// ("desktop" from 1024, "mobile" below) in the user's synced preferences,
// read again whenever the store reports a change from elsewhere.
class PaneWidthNotifier final : public StateNotifier<PaneWidthState>, public PaneWidths
{
public:
    explicit PaneWidthNotifier(std::shared_ptr<SyncedValueStore> store);
    ~PaneWidthNotifier() override;

    // The width to show: the drag width while a drag runs, else the stored
    // slot, else the default. Capped by the pane's share unless `capped` is
    // false (for callers that split themselves, threadSplit).
    double widthFor(const PaneWidth& pane, double windowWidth, bool capped = true) const override;
    std::optional<double> dragWidthOf(const PaneWidth& pane) const override { return state().dragOf(pane); }
    // Clamped; none ends the drag without saving.
    void setDragWidth(const PaneWidth& pane, std::optional<double> width, double windowWidth) override;
    // Ends any drag and stores the clamped (not capped) width in the window
    // class's slot; an equal stored value writes nothing.
    void save(const PaneWidth& pane, double width, double windowWidth) override;

protected:
    void onDispose() override;

private:
    void reloadStored();

    std::shared_ptr<SyncedValueStore> _store;
    std::function<void()> _unwatch;
};

extern const Provider<PaneWidthNotifier> paneWidthProvider;

} // namespace tolvik
