#pragma once

#include "core/layout/navigation_items.h"
#include "widgets/rail/running_clock_dot.h"
#include "widgets/rail/running_clock_label.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QPointer>

#include <optional>

namespace tolvik {

class NavBadge;

// One row of the desktop rail: a 40-point slot with the icon in a 36-point
// box and, once the rail is more than 10 % open, the label fading in.
class RailNavItem : public AppInteraction
{
    Q_OBJECT

public:
    static constexpr int kSlotHeight = 40;

    // `iconWidget` replaces the glyph (the account row's avatar).
    RailNavItem(const QString& key, std::optional<NavGlyph> icon, const QString& label, QWidget* iconWidget = nullptr,
                QWidget* parent = nullptr);

    QString key() const { return objectName(); }
    QString label() const { return _label; }
    void setLabel(const QString& label);
    void setTooltipText(const QString& tooltip);
    // Replaces the view drawn in the icon's place (the old one is deleted).
    void setIconWidget(QWidget* iconWidget);
    void setReveal(double reveal);
    double reveal() const { return _reveal; }
    bool labelShown() const { return _reveal > 0.1; }
    void setSelected(bool selected);
    bool selected() const { return _selected; }
    void setDimWhenIdle(bool dim);
    // 0 hides the badge; above 99 reads "99+".
    void setBadgeCount(int count);
    NavBadge* badge() const { return _badge; }
    // The running-clock dot over the icon (shown only as the facts allow).
    void setRunningClockFacts(const RunningClockFacts& facts);
    RunningClockDot* runningClockDot() const { return _clock; }
    // Gives the item the clock after its title (only "tasks" shows one), ticked on `scheduler`.
    void addRunningClockLabel(Clock& clock, Scheduler& scheduler);
    // The live clocks of the active workspace for that clock; nothing without one.
    void setRunningClocks(bool gamificationAvailable, std::vector<TimeEntry> live);
    RunningClockLabel* runningClockLabel() const { return _clockLabel; }
    // 1 when selected, hovered or not dimmed; else 0.6.
    double targetOpacity() const;

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeOverlays();

    std::optional<NavGlyph> _icon;
    QString _label;
    QPointer<QWidget> _iconWidget;
    NavBadge* _badge = nullptr;
    RunningClockDot* _clock = nullptr;
    RunningClockLabel* _clockLabel = nullptr;
    double _reveal = 0;
    bool _selected = false;
    bool _dimWhenIdle = true;
};

} // namespace tolvik
