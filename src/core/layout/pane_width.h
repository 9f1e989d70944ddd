#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

#include <optional>

namespace tolvik {

enum class PaneSide { left, right };

// One resizable pane of the main window. Each pane has exactly one instance
// (`sidePanel()`, `sidebar()`), compared by address.
class PaneWidth
{
public:
    using DefaultFor = double (*)(double windowWidth);

    // The chat rail, a room's side column, a linked thread.
    static const PaneWidth& sidePanel();
    // The feature sidebar left of the content.
    static const PaneWidth& sidebar();

    const QString& preferenceKey() const { return _preferenceKey; }
    PaneSide side() const { return _side; }
    double min() const { return _min; }
    double max() const { return _max; }
    double maxShare() const { return _maxShare; }
    const QString& label() const { return _label; }
    // +1 when dragging right widens the pane (a left pane), -1 for a right pane.
    int grow() const { return _side == PaneSide::left ? 1 : -1; }

    double defaultFor(double windowWidth) const { return _defaultFor(windowWidth); }
    // Non-finite values give the default unchanged; others are clamped to
    // min..max and rounded, halves away from zero.
    double clamp(double value, double windowWidth) const;
    // The width shown: the stored width (clamped) or the default, at most
    // maxShare of the window.
    double widthFor(std::optional<double> stored, double windowWidth) const;

    // The number stored in the window class's slot of the preference object;
    // none when the slot is missing or not a number.
    std::optional<double> storedSlot(const Json& stored, double windowWidth) const;
    // A copy of `stored` (an object, or treated as empty) with the window
    // class's slot set; other keys stay.
    Json withSlot(const Json& stored, double windowWidth, double width) const;

    PaneWidth(const PaneWidth&) = delete;
    PaneWidth& operator=(const PaneWidth&) = delete;

private:
    PaneWidth(QString key, PaneSide side, double min, double max, double maxShare, DefaultFor defaultFor,
              QString label);

    QString _preferenceKey;
    PaneSide _side;
    double _min;
    double _max;
    double _maxShare;
    DefaultFor _defaultFor;
    QString _label;
};

// Where a pane's resize handle reads and leaves its width: the live drag width every view
// of the pane follows, and the stored one. The window's pane widths holder is one.
class PaneWidths
{
public:
    virtual ~PaneWidths() = default;
    // The width to show; capped by the pane's share unless `capped` is false.
    virtual double widthFor(const PaneWidth& pane, double windowWidth, bool capped) const = 0;
    // The width of the drag that runs; none while none does.
    virtual std::optional<double> dragWidthOf(const PaneWidth& pane) const = 0;
    // Clamped; none ends the drag without saving.
    virtual void setDragWidth(const PaneWidth& pane, std::optional<double> width, double windowWidth) = 0;
    // Ends any drag and stores the width.
    virtual void save(const PaneWidth& pane, double width, double windowWidth) = 0;
};

// How a room and the pane beside it share the available width.
struct ThreadSplit
{
    double roomWidth = 0;
    double sideWidth = 0;
    bool split = false;
    bool operator==(const ThreadSplit&) const = default;
};

// Below 440 + the preferred width (clamped by the side panel) nothing splits
// and the side pane takes the whole width, unless `alwaysSplit`.
ThreadSplit threadSplit(double available, double preferred, double windowWidth, bool alwaysSplit = false);

} // namespace tolvik
