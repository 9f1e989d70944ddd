#include "core/layout/pane_width.h"

#include "core/config/app_constants.h"
#include "core/layout/breakpoints.h"
#include "utils/json/json.h"

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {
double paneWidthSecondaryDefault(double)
{
    return 420;
}
double paneWidthSidebarDefault(double windowWidth)
{
    return AppConstants::contentSidebarWidthFor(windowWidth);
}
constexpr double kThreadRoomMinWidth = 440;
} // namespace

PaneWidth::PaneWidth(QString key, PaneSide side, double min, double max, double maxShare, DefaultFor defaultFor,
                     QString label)
    : _preferenceKey(std::move(key)), _side(side), _min(min), _max(max), _maxShare(maxShare), _defaultFor(defaultFor),
      _label(std::move(label))
{
}

const PaneWidth& PaneWidth::sidePanel()
{
    static const PaneWidth pane(QStringLiteral("layout.secondary-pane-width"), PaneSide::right, 320, 720, 0.5,
                                &paneWidthSecondaryDefault, QStringLiteral("Resize side panel"));
    return pane;
}

const PaneWidth& PaneWidth::sidebar()
{
    static const PaneWidth pane(QStringLiteral("layout.primary-sidebar-width"), PaneSide::left, 240, 480, 0.4,
                                &paneWidthSidebarDefault, QStringLiteral("Resize sidebar"));
    return pane;
}

double PaneWidth::clamp(double value, double windowWidth) const
{
    if (!std::isfinite(value))
        return defaultFor(windowWidth);
    return std::round(std::clamp(value, _min, _max)); // std::round rounds halves away from zero
}

double PaneWidth::widthFor(std::optional<double> stored, double windowWidth) const
{
    const double base = stored ? clamp(*stored, windowWidth) : defaultFor(windowWidth);
    const double cap = windowWidth * _maxShare;
    if (std::isnan(base))
        return cap;
    return base < cap ? base : cap;
}

std::optional<double> PaneWidth::storedSlot(const Json& stored, double windowWidth) const
{
    if (!stored.is_object())
        return std::nullopt;
    const auto found = stored.find(paneSlotFor(windowWidth).toStdString());
    if (found == stored.end() || !found->is_number())
        return std::nullopt;
    return found->get<double>();
}

Json PaneWidth::withSlot(const Json& stored, double windowWidth, double width) const
{
    Json next = stored.is_object() ? stored : Json::object();
    const double rounded = std::round(width);
    if (rounded == width && std::abs(width) < 1e15)
        next[paneSlotFor(windowWidth).toStdString()] = static_cast<qint64>(rounded);
    else
        next[paneSlotFor(windowWidth).toStdString()] = width;
    return next;
}

ThreadSplit threadSplit(double available, double preferred, double windowWidth, bool alwaysSplit)
{
    const PaneWidth& pane = PaneWidth::sidePanel();
    const double p = pane.clamp(preferred, windowWidth);
    if (!alwaysSplit && available < kThreadRoomMinWidth + p)
        return {available, available, false};
    const double side = std::min(available, pane.widthFor(p, windowWidth));
    return {available - side, side, true};
}

} // namespace tolvik
