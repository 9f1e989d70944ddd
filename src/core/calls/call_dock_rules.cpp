#include "core/calls/call_dock_rules.h"

#include <algorithm>
#include <cmath>

namespace tolvik {

QList<DockControl> dockControls(const CallDockInputs& inputs)
{
    QList<DockControl> controls;
    for (qsizetype i = 0; i < inputs.views.size(); ++i)
        controls.append({DockControlId::view, false});
    if (inputs.camera)
        controls.append({DockControlId::camera, inputs.camera->picker.has_value()});
    if (inputs.screenShare)
        controls.append({DockControlId::screenShare, false});
    if (inputs.people)
        controls.append({DockControlId::people, false});
    if (inputs.chat)
        controls.append({DockControlId::chat, false});
    if (inputs.transcript)
        controls.append({DockControlId::transcript, false});
    if (inputs.speaker)
        controls.append({DockControlId::speaker, inputs.speaker->picker.has_value()});
    if (inputs.mic)
        controls.append({DockControlId::mic, inputs.mic->picker.has_value()});
    if (inputs.onSwap)
        controls.append({DockControlId::swap, false});
    if (inputs.onMinimize)
        controls.append({DockControlId::minimize, false});
    return controls;
}

int dockMinimumWidth(const QList<DockControl>& controls, bool compact, bool withMore)
{
    int width = 0;
    for (const DockControl& control : controls)
        width += DockMetrics::controlWidth(control, compact);
    const auto items = static_cast<int>(controls.size()) + (withMore ? 1 : 0);
    if (withMore)
        width += DockMetrics::kMoreWidth;
    return width + DockMetrics::gap(compact) * items + DockMetrics::kEndMinWidth + DockMetrics::sideAllowance(compact);
}

QList<DockControlId> dockOverflow(const QList<DockControl>& controls, bool compact, double maxWidth)
{
    if (maxWidth <= 0 || dockMinimumWidth(controls, compact, false) <= maxWidth)
        return {};
    static const QList<DockControlId> compactOrder{DockControlId::minimize, DockControlId::transcript,
                                                   DockControlId::chat,     DockControlId::people,
                                                   DockControlId::swap,     DockControlId::screenShare,
                                                   DockControlId::camera};
    static const QList<DockControlId> wideOrder{DockControlId::minimize, DockControlId::transcript,
                                                DockControlId::chat, DockControlId::people,
                                                DockControlId::screenShare};
    QList<DockControl> remaining = controls;
    QList<DockControlId> moved;
    for (DockControlId candidate : compact ? compactOrder : wideOrder) {
        const auto at = std::find_if(remaining.begin(), remaining.end(),
                                     [candidate](const DockControl& c) { return c.id == candidate; });
        if (at == remaining.end())
            continue;
        remaining.erase(at);
        moved.append(candidate);
        if (dockMinimumWidth(remaining, compact, true) <= maxWidth)
            break;
    }
    // In the dock's order, not the order they were moved in.
    QList<DockControlId> ordered;
    for (const DockControl& control : controls)
        if (moved.contains(control.id) && !ordered.contains(control.id))
            ordered.append(control.id);
    return ordered;
}

DockSizes dockSizes(const QList<DockControl>& visible, bool anyOverflow, bool compact, bool dense, double maxWidth,
                    double thinBorder)
{
    const int g = DockMetrics::gap(compact);
    const auto n = static_cast<int>(visible.size()) + (anyOverflow ? 1 : 0);
    const auto s = static_cast<int>(std::count_if(visible.begin(), visible.end(),
                                                  [](const DockControl& c) { return c.hasPicker; }));
    const int extra = compact ? s : 0;
    const bool hasViews = std::any_of(visible.begin(), visible.end(),
                                      [](const DockControl& c) { return c.id == DockControlId::view; });
    const double divider = hasViews ? thinBorder + g : 0;
    double space = maxWidth - DockMetrics::sideAllowance(compact) - divider - n * g - s;
    if (!compact)
        space -= 24.0 * s;
    DockSizes sizes;
    const int slots = std::max(1, n + extra);
    sizes.button = dense ? DockMetrics::kDenseButton
                         : std::clamp(static_cast<int>(std::floor((space - 76) / slots)), DockMetrics::kMinButton,
                                      DockMetrics::kMaxButton);
    sizes.endWidth = dense ? DockMetrics::kDenseEnd
                           : std::clamp(static_cast<int>(std::floor(space - (n + extra) * sizes.button)),
                                        DockMetrics::kEndMinWidth, DockMetrics::kEndMaxWidth);
    return sizes;
}

} // namespace tolvik
