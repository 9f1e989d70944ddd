#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class AppBadge;

// The mark of the cycle a task is in: the cycle's label in a filter badge, "In " and the label as
// its tooltip. Shows only for a known cycle, while cycles are on and the window is at least the
// chip's minimum width; otherwise it takes no room.
class CycleChip : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kTaskRowMinimumWindowWidth = 1024;

    explicit CycleChip(QWidget* parent = nullptr);

    // None: the task has no cycle, or its cycle is not in the workspace's loaded list.
    void setCycleLabel(const std::optional<QString>& label);
    void setCyclesShown(bool shown);
    void setMinimumWindowWidth(double width);
    void setWindowWidth(double width);

    bool isShown() const;
    const std::optional<QString>& cycleLabel() const { return _label; }

protected:
    bool event(QEvent* event) override;

private:
    void refresh();

    std::optional<QString> _label;
    bool _cyclesShown = true;
    double _minimumWindowWidth = kTaskRowMinimumWindowWidth;
    double _windowWidth = 0;
    AppBadge* _badge = nullptr;
};

} // namespace tolvik
